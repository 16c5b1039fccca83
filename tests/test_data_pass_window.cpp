// The main window's data exchange on its worker: outages and the refresh
// box, imports that go on under every modal window, the question and the
// editor of a cashier message and the transaction timer's error box; the
// window answers during a long import and while the server is stopped; an
// editor saves during an import; an idle pass redraws nothing; a message
// file that cannot be marked stays reported.
#include "ConnectionOutage.h"
#include "DataPassTestSupport.h"
#include "EditorWrites.h"
#include "FixtureHttpServer.h"
#include "MainWindowTestSupport.h"
#include "TestSupport.h"
#include "definitions/untKasaTanim.h"
#include "definitions/untKasiyer.h"
#include "definitions/untPosKrediTanim.h"
#include "definitions/untProgramDosyasi.h"
#include "dmMain.h"
#include "settings/untSettings.h"
#include "transactions/untHareket.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <utility>

using namespace testsupport;

namespace {

const QByteArray kDone = "110\r\n200000000000000\r\n300000000000000\r\n";
const QString kDovizProgress = QStringLiteral("Döviz Bilgileri Aktarılıyor...");

struct DataWindowFixture : ::testing::Test, ProgramFolder, MainWindowScene {
  ScriptedPrompter prompter;
  TdmdPrj dataModule;

  DataWindowFixture() { dmdPrj = &dataModule; }
  ~DataWindowFixture() override {
    closeMain();
    dmdPrj = nullptr;
  }
  // The main window on the database; its data timer runs when asked.
  TfrmMain& open(TestDatabase& t, bool timerRunning = false) {
    dataModule.ConnDB.open(t.connStr());
    TfrmMain& w = openMain();
    if (timerRunning) w.tmrData->start();
    return w;
  }
  void announceDoviz(const QString& name = QStringLiteral("MESAJ.1")) {
    WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
    WriteBytes(mesaj.file(name), "110\r\n");
  }
};

// A connection that holds a table locked, so an import waiting for it lasts
// until the test lets go.
struct TableLock {
  db::Connection conn;
  bool held = true;
  TableLock(const QString& connStr, const QString& table) {
    conn.open(connStr);
    conn.exec("BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE");
  }
  void release() {
    if (std::exchange(held, false)) conn.exec("COMMIT");
  }
  ~TableLock() { release(); }
};

// The backend process of the data worker while its import waits for a lock.
int ImportBackend(db::Connection& c) {
  int pid = 0;
  (void)QTest::qWaitFor(
      [&] {
        const auto rs = c.query(
            "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
            "AND wait_event_type = 'Lock'");
        if (!rs.isEmpty()) pid = rs.rows[0][0].toInt();
        return pid != 0;
      },
      30000);
  return pid;
}

struct Paints : QObject {
  int count = 0;
  explicit Paints(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

// Lets the event loop run until a whole round of it paints neither widget:
// what was drawn before is done.
void SettlePaints(const Paints& a, const Paints& b) {
  for (int round = 0; round < 100; ++round) {
    const int before = a.count + b.count;
    LetPendingEventsRun();
    if (a.count + b.count == before) return;
  }
}

}  // namespace

TEST_F(DataWindowFixture, OutagesAreReportedTheNextPassRecoversAndTheRefreshBoxIsHonoured) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB01')");
  TfrmMain& w = open(t);
  ASSERT_TRUE(RunDataPass(w));  // the worker connects
  w.tmrData->stop();
  announceDoviz();

  // The server drops the worker's link: the pass's error goes to the error
  // box, the timer runs again.
  // While it restarts, the server refuses new connections too.
  const int gui = dataModule.ConnDB.query("SELECT pg_backend_pid()").rows[0][0].toInt();
  {
    RefusedConnections refused(t.name());
    t.conn().query("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                   "WHERE datname = current_database() AND pid NOT IN (pg_backend_pid(), ?)",
                   {gui});
    ASSERT_TRUE(RunDataPass(w));
  }
  EXPECT_EQ(prompter.messages.size(), 1);
  EXPECT_EQ(message(), "110\r\n");
  EXPECT_TRUE(w.tmrData->isActive());
  w.tmrData->stop();

  // The next pass imports; with the box unticked the list stays as it was.
  w.chkMesajGuncel->setChecked(false);
  ASSERT_TRUE(RunDataPass(w));
  EXPECT_EQ(prompter.messages.size(), 1);
  EXPECT_EQ(w.StatusText(), "İşlem Tamamlandı.");
  EXPECT_EQ(message(), kDone);
  EXPECT_EQ(w.grdMesaj->model()->rowCount(), 0);
  EXPECT_TRUE(w.tmrData->isActive());
  w.tmrData->stop();

  // Ticked: the list shows the queued message.
  QFile::remove(mesaj.file("MESAJ.1"));
  w.chkMesajGuncel->setChecked(true);
  ASSERT_TRUE(RunDataPass(w));
  EXPECT_EQ(w.grdMesaj->model()->rowCount(), 1);
  EXPECT_EQ(w.StatusText(), "İşlem Tamamlandı.");
}

TEST_F(DataWindowFixture, APendingFileIsImportedWhileAnyModalWindowIsOpen) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  AddRegisters(t.conn(), 2);
  TfrmMain& w = open(t, true);
  const std::pair<const char*, std::function<void()>> windows[] = {
      {"Kasa Tanımları", [&] { w.KasaTanmlar1->trigger(); }},
      {"Kasiyer Tanımları", [&] { w.KasiyerTanmlar1->trigger(); }},
      {"Pos Kredi Tip Tanımları", [&] { w.P1->trigger(); }},
      {"Cihaz Program Ayarları", [&] { w.ProgramAyarlar1->trigger(); }},
      {"Hareket Dosyası Oluşturma", [&] { w.HareketDosyasOluturma1->trigger(); }},
      {"Ayarlar", [&] { ShowModalWindow(frmSettings, &w); }},
  };
  for (const auto& [name, openWindow] : windows) {
    SCOPED_TRACE(name);
    QElapsedTimer clock;
    qint64 imported = -1;
    bool modalSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      if (!modalSeen) {
        modalSeen = true;
        announceDoviz();  // announced once the window is open
        clock.start();
      }
      if (message() == kDone) imported = clock.elapsed();
      if (imported >= 0 || clock.elapsed() > 60000) modal->close();  // the import came, or gave up
    });
    poll.start(20);
    openWindow();  // returns once the window has closed
    poll.stop();
    EXPECT_TRUE(modalSeen);
    EXPECT_GE(imported, 0);  // while the window was open
    QFile::remove(mesaj.file("MESAJ.1"));
  }
  EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
}

TEST_F(DataWindowFixture, ATransactionErrorBoxLetsImportsGoOn) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir hareket;
  WriteIniValue("DB", "PATHHAREKET", hareket.path());
  WriteIniValue("DB", "HRTIME", "1");
  t.conn().exec("ALTER FUNCTION SP_KASA_LIST RENAME TO sp_kasa_gone");
  struct BoxPrompter : ScriptedPrompter {
    std::function<void()> whileOpen;
    void message(const QString& text, const QString& caption, ui::Icon icon) override {
      ScriptedPrompter::message(text, caption, icon);
      if (whileOpen) std::exchange(whileOpen, nullptr)();
    }
  } box;
  qint64 imported = -1;
  box.whileOpen = [&] {
    // The box of the transaction timer is open: a currency file announced now.
    announceDoviz();
    QElapsedTimer clock;
    clock.start();
    if (QTest::qWaitFor([&] { return message() == kDone; }, 60000)) imported = clock.elapsed();
  };
  TfrmMain& w = open(t, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !box.messages.isEmpty() && !box.whileOpen; }, 10000));
  EXPECT_TRUE(box.messages[0].contains("SP_KASA_LIST")) << box.messages[0].toStdString();
  EXPECT_GE(imported, 0);
  EXPECT_EQ(w.StatusText(), "İşlem Tamamlandı.");
}

TEST_F(DataWindowFixture, TheWindowAnswersThroughoutATenSecondImport) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TfrmMain& w = open(t);
  announceDoviz();
  TableLock lock(t.connStr(), "POS_DOVIZ");
  GuiGapMeter loop;
  w.tmrDataTimer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.StatusText() == kDovizProgress; }, 30000));
  ASSERT_NE(ImportBackend(t.conn()), 0);  // the import waits for the table until the test lets go
  // The event loop keeps turning all along: the import waits on its worker.
  // (The GUI thread's longest pause during an import is a bench figure.)
  QElapsedTimer held;
  held.start();
  int slices = 0;
  while (held.elapsed() < 10000 || slices < 20) {
    ASSERT_TRUE(loop.waitForTurns(20)) << "the event loop stopped during the import";
    ++slices;
    EXPECT_TRUE(w.DataPassBusy());
    // The list scrolls and the status line shows the import meanwhile.
    w.grdMesaj->scrollToBottom();
    EXPECT_EQ(w.StatusText(), kDovizProgress);
  }
  lock.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.DataPassBusy(); }, 30000));
  EXPECT_EQ(w.StatusText(), "İşlem Tamamlandı.");
  EXPECT_EQ(message(), kDone);
}

TEST_F(DataWindowFixture, TheWindowAnswersWhileTheServerIsStoppedDuringAPass) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TfrmMain& w = open(t);
  announceDoviz();
  TableLock lock(t.connStr(), "POS_DOVIZ");
  w.tmrDataTimer();
  const int pid = ImportBackend(t.conn());
  ASSERT_NE(pid, 0);
  StoppedProcess stop(pid);
  if (!stop.stopped()) GTEST_SKIP() << "the server's processes cannot be signalled";
  lock.release();
  // The event loop turns while the import waits for the stopped process.
  GuiGapMeter loop;
  QElapsedTimer stopped;
  stopped.start();
  while (stopped.elapsed() < 3000) ASSERT_TRUE(loop.waitForTurns(20)) << "the event loop stopped with the server";
  EXPECT_TRUE(w.DataPassBusy());
  EXPECT_EQ(w.StatusText(), kDovizProgress);
  stop.resume();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.DataPassBusy(); }, 10000));
  EXPECT_EQ(message(), kDone);
}

// A server that stops answering between two passes: the next pass's first
// statement is given up after its time-out and the client's margin, reported
// like a lost connection, and the pass after it works on a new connection.
TEST_F(DataWindowFixture, APassOnAStoppedServerGivesUpWithinItsTimeoutAndTheNextOneWorks) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TfrmMain& w = open(t);
  ASSERT_TRUE(RunDataPass(w));  // the worker connects
  const int gui = dataModule.ConnDB.query("SELECT pg_backend_pid()").rows[0][0].toInt();
  const int pid = OtherBackend(t.conn(), gui);  // the worker's
  ASSERT_NE(pid, 0);
  StoppedProcess stop(pid);
  if (!stop.stopped()) GTEST_SKIP() << "the server's processes cannot be signalled";
  announceDoviz();
  GuiGapMeter loop;
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(RunDataPass(w, (db::kDefaultTimeoutSec + 60) * 1000));
  EXPECT_GE(clock.elapsed(), db::kDefaultTimeoutSec * 1000);
  // The event loop turned all the while (a GUI thread held by the wait would
  // have turned once or twice).
  EXPECT_GT(loop.ticks(), 100);
  ASSERT_EQ(prompter.messages.size(), 1);
  EXPECT_TRUE(prompter.messages[0].startsWith("Veritabanı bağlantısı koptu: ")) << prompter.messages[0].toStdString();
  EXPECT_EQ(message(), "110\r\n");  // nothing marked
  ASSERT_TRUE(RunDataPass(w));
  EXPECT_EQ(message(), kDone);
}

// One URUN.DAT record: bonus flag, PLU, barcode, name, price in kuruş,
// department, unit, weighed flag.
static QByteArray ProductLine(int plu) {
  return "0" + QByteArray::number(plu).rightJustified(6, '0') +
         QByteArray::number(8690000000000LL + plu).leftJustified(20) + QByteArray("URUN").leftJustified(20) +
         "000002550" + "01" + "AD  " + "H";
}

TEST_F(DataWindowFixture, ARegisterSaveDuringAProductImportFinishesBoth) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  AddRegisters(t.conn(), 2);
  // The import holds its locks a while after queueing its register messages.
  t.conn().exec(
      "CREATE FUNCTION test_slow_queue() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF current_setting('application_name') <> 'kasa' THEN PERFORM pg_sleep(2); END IF; RETURN NULL; END $$;"
      "CREATE TRIGGER test_slow_queue AFTER INSERT ON SERVER_MESSAGE FOR EACH STATEMENT "
      "EXECUTE FUNCTION test_slow_queue()");
  QByteArray urun;
  for (int i = 1; i <= 50; ++i) urun += ProductLine(i) + "\r\n";
  WriteBytes(data.file("URUN.DAT"), urun);
  WriteBytes(mesaj.file("MESAJ.1"), "107\r\n");
  TfrmMain& w = open(t);
  dataModule.ConnDB.exec("SET application_name = 'kasa'");
  // No step of the pass or the save may take longer than a call's deadline:
  // a call that waited for the other would end by its time-out.
  const int callLimitMs = (db::kDefaultTimeoutSec + db::kClientMarginSec) * 1000;
  w.tmrDataTimer();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return t.conn()
                   .query("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                          "AND wait_event = 'PgSleep'")
                   .rows[0][0]
                   .toInt() > 0;
      },
      callLimitMs));
  // The register editor saves on the window's own connection meanwhile.
  auto* editor = new TfrmKasaTanim(&w);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  ShowAndWait(editor);
  Press(editor->btnNew);
  editor->edtKasaNo->setValue(3);
  editor->edtSeriNo->setText("CD 77");
  Press(editor->btnSaveProg);
  // Saved: no call of the save waited for its time-out (it would have failed).
  EXPECT_EQ(prompter.messages, QStringList({"Kayıt Yapıldı."}));
  editor->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.DataPassBusy(); }, callLimitMs));
  EXPECT_EQ(w.StatusText(), "İşlem Tamamlandı.");
  EXPECT_EQ(message(), "107\r\n200000000000000\r\n300000000000000\r\n");
  EXPECT_EQ(Rows(t.conn(), "SELECT count(*) FROM POS_URUN"), QStringList({"50"}));
  EXPECT_EQ(Rows(t.conn(), "SELECT CASHREGISTERNO, REGISTERCODE FROM SERVER_CASHREGISTER ORDER BY SERVERCASHREGISTERID"),
            QStringList({"1|<NULL>", "2|<NULL>", "3|CD77"}));
}

TEST_F(DataWindowFixture, AnIdlePassRedrawsNothingAChangedListIsRedrawn) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB1'), (2, 'AB2');"
                "SELECT SP_SET_KASA_MESSAGE(7::smallint)");
  TfrmMain& w = open(t);
  announceDoviz();
  ASSERT_TRUE(RunDataPass(w));
  QFile::remove(mesaj.file("MESAJ.1"));
  ASSERT_EQ(w.grdMesaj->model()->rowCount(), 4);
  w.grdMesaj->setCurrentRow(2);  // where the user left it
  Paints status(w.lblInfo), list(w.grdMesaj->viewport());
  SettlePaints(status, list);
  status.count = list.count = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(RunDataPass(w));
    LetPendingEventsRun();
  }
  EXPECT_EQ(status.count, 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(w.grdMesaj->currentRow(), 2);
  EXPECT_EQ(w.StatusText(), "İşlem Tamamlandı.");
  // New rows are shown.
  t.conn().exec("SELECT SP_SET_KASA_MESSAGE(10::smallint)");
  ASSERT_TRUE(RunDataPass(w));
  LetPendingEventsRun();
  EXPECT_EQ(w.grdMesaj->model()->rowCount(), 6);
  EXPECT_GT(list.count, 0);
}

TEST_F(DataWindowFixture, AFileThatCannotBeMarkedStaysReportedWhileItWaits) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TfrmMain& w = open(t);
  QByteArray big = "108\r\n";
  while (big.size() < 100000) big += "partner line " + QByteArray::number(big.size()) + "\r\n";
  WriteBytes(mesaj.file("MESAJ.1"), big);
  announceDoviz("MESAJ.2");
  const QString problem =
      "Mesaj Dosyası Yazılamadı. Dosya : " + mesaj.file("MESAJ.1") + " Hata : Dosya boyu sınırı aşıldı";
  {
    FileSizeLimit limit(50000);
    ASSERT_TRUE(RunDataPass(w));
    EXPECT_EQ(w.StatusText(), problem);
    ASSERT_TRUE(RunDataPass(w));  // the currency file behind it
    EXPECT_EQ(w.StatusText(), "İşlem Tamamlandı.");
    EXPECT_EQ(message("MESAJ.2"), kDone);
    QFile::remove(mesaj.file("MESAJ.2"));
    for (int i = 0; i < 2; ++i) {  // back on every pass while it waits
      ASSERT_TRUE(RunDataPass(w));
      EXPECT_EQ(w.StatusText(), problem);
      EXPECT_EQ(w.lblInfo->toolTip(), problem);
    }
  }
  QFile::remove(mesaj.file("MESAJ.1"));
  ASSERT_TRUE(RunDataPass(w));  // gone: the report goes with it
  EXPECT_EQ(w.StatusText(), "");
}

TEST_F(DataWindowFixture, OtherImportsGoOnUnderTheCashierQuestionAndEditor) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  WriteBytes(mesaj.file("MESAJ.0"), "109\r\n");
  struct AskPrompter : ScriptedPrompter {
    std::function<void()> whileOpen;
    bool ask(const QString& text, const QString& caption, ui::Icon icon) override {
      if (whileOpen) std::exchange(whileOpen, nullptr)();
      return ScriptedPrompter::ask(text, caption, icon);
    }
  } asker;
  bool underQuestion = false, underEditor = false;
  asker.whileOpen = [&] {
    announceDoviz("MESAJ.1");
    underQuestion = QTest::qWaitFor([&] { return message("MESAJ.1") == kDone; }, 60000);
    QFile::remove(mesaj.file("MESAJ.1"));
  };
  QTimer poll;  // the editor the message opens
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!frmKasiyer || !frmKasiyer->isVisible() || frmKasiyer->Loading()) return;
    poll.stop();
    EXPECT_EQ(message("MESAJ.0"), "109\r\n200000000000000\r\n");
    announceDoviz("MESAJ.2");
    underEditor = QTest::qWaitFor([&] { return message("MESAJ.2") == kDone; }, 60000);
    EXPECT_EQ(message("MESAJ.0"), "109\r\n200000000000000\r\n");  // cashier messages wait
    frmKasiyer->close();
  });
  poll.start(20);
  TfrmMain& w = open(t, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return message("MESAJ.0").endsWith("300000000000000\r\n"); }, 15000));
  EXPECT_TRUE(underQuestion);
  EXPECT_TRUE(underEditor);
  EXPECT_EQ(asker.questions.size(), 1);
  EXPECT_EQ(message("MESAJ.0"), "109\r\n200000000000000\r\n300000000000000\r\n");
  QFile::remove(mesaj.file("MESAJ.0"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.DataPassBusy(); }, 30000));
  EXPECT_EQ(w.StatusText(), "İşlem Tamamlandı.");
}

TEST_F(DataWindowFixture, ACashierMessageMetByAnEditorOpenedJustBeforeWaitsForItWithoutAsking) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  WriteBytes(mesaj.file("MESAJ.0"), "109\r\n");
  TfrmMain& w = open(t);
  QSignalSpy passesEnded(&w, &TfrmMain::DataPassEnded);
  w.tmrDataTimer();  // the pass has looked at the open windows already
  auto* editor = new TfrmKasiyer(&w);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->Loading(); }, 30000));
  // The pass has ended and the window has settled what the message needs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return passesEnded.count() >= 1; }, 30000));
  EXPECT_EQ(message("MESAJ.0"), "109\r\n200000000000000\r\n");
  EXPECT_TRUE(prompter.questions.isEmpty());
  EXPECT_TRUE(w.DataPassBusy());
  EXPECT_EQ(message("MESAJ.0"), "109\r\n200000000000000\r\n");
  editor->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.DataPassBusy(); }, 30000));
  EXPECT_EQ(message("MESAJ.0"), "109\r\n200000000000000\r\n300000000000000\r\n");
  EXPECT_EQ(frmKasiyer, nullptr);
  EXPECT_TRUE(prompter.questions.isEmpty());
}

// The e-invoice service's settings are read with the folders, on the window's
// thread when the pass starts, and handed to the pass: a pass never reads the
// settings file on the data worker.
TEST_F(DataWindowFixture, TheEinvoiceServiceIsTheOneTheSettingsNamedWhenThePassStarted) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  const auto service = [](const fixture::HttpRequest&) {
    return fixture::HttpReply::Json(R"({"status": true, "message": "ok", "token": "TKN"})");
  };
  fixture::FixtureHttpServer named(service), later(service);
  WriteIniValue("DB", "EFATHOST", "127.0.0.1");
  WriteIniValue("DB", "EFATPORT", QString::number(named.port()));
  WriteBytes(data.file("EFATVNO.DAT"), "123\r\n");
  WriteBytes(mesaj.file("MESAJ.1"), "153\r\n");
  TfrmMain& w = open(t);
  // The pass is held at its first statement until the settings have changed.
  TableLock lock(t.connStr(), "SERVER_RESPONSE");
  w.tmrDataTimer();
  ASSERT_NE(ImportBackend(t.conn()), 0);
  WriteIniValue("DB", "EFATPORT", QString::number(later.port()));
  lock.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.DataPassBusy(); }, 20000));
  EXPECT_EQ(named.requests().size(), 1u);  // the login
  EXPECT_TRUE(later.requests().empty());
}
