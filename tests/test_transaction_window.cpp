// The transaction window: the range loop on the worker, the Z-report files,
// the failure texts, buttons off while it works, Enter as Tab and the menu.
#include "TransactionTestSupport.h"
#include "dmMain.h"
#include "transactions/HareketFileNames.h"
#include "transactions/MaskedDateEdit.h"
#include "transactions/untHareket.h"
#include "untMain.h"

#include <QAction>
#include <QEvent>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

using namespace testsupport;

namespace {

struct TransactionWindow : ::testing::Test, TransactionFixture {
  ScriptedPrompter prompter;
  TdmdPrj dataModule;
  QPointer<TfrmHareket> window;
  const QDate first{2024, 9, 1};

  TransactionWindow() { dmdPrj = &dataModule; }
  ~TransactionWindow() override {
    if (window) {
      QSignalSpy done(window.data(), &TfrmHareket::WorkFinished);
      if (window->Busy()) done.wait(20000);
      delete window;
    }
    dmdPrj = nullptr;
  }
  TfrmHareket& open(const QDate& from, const QDate& to) {
    if (database) dataModule.ConnDB.open(database->connStr());
    window = new TfrmHareket();
    window->show();
    window->edtGunSonuIlkTarih->setDate(from);
    window->edtGunSonuSonTarih->setDate(to);
    return *window;
  }
  // Clicks and waits for the end of the work; returns the status texts seen.
  // The text is looked at before every event the GUI thread handles, so a
  // text shown by one event is seen however late the next one comes.
  QStringList click(QPushButton* button) {
    QSignalSpy done(window.data(), &TfrmHareket::WorkFinished);
    QStringList seen;
    struct Watch : QObject {
      std::function<void()> look;
      bool eventFilter(QObject*, QEvent*) override {
        look();
        return false;
      }
    } watch;
    watch.look = [&] {
      if (window && (seen.isEmpty() || seen.last() != window->lblInfo->text())) seen << window->lblInfo->text();
    };
    QTest::mouseClick(button, Qt::LeftButton);
    watch.look();
    qApp->installEventFilter(&watch);
    if (window && window->Busy()) done.wait(60000);
    qApp->removeEventFilter(&watch);
    watch.look();
    return seen;
  }
};

}  // namespace

TEST_F(TransactionWindow, LooksAsTheUserKnowsItAndEnterMovesOn) {
  TfrmHareket& w = open(QDate::currentDate(), QDate::currentDate());
  w.edtGunSonuIlkTarih->setDate(QDate::currentDate());
  EXPECT_EQ(w.windowTitle(), "Hareket Oluşturma");
  EXPECT_EQ(w.size(), QSize(237, 211));
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w.lblGunSonuTitle->text(), "HAREKET OLUŞTURMA");
  EXPECT_EQ(w.btnGunSonuOk->text(), "Tamam");
  EXPECT_EQ(w.btnGunSonuClose->text(), "Kapat");
  EXPECT_EQ(w.sBitBtn1->text(), "Z Raporu Oluştur");
  EXPECT_EQ(w.edtGunSonuIlkTarih->text(), QDate::currentDate().toString("dd.MM.yyyy"));
  EXPECT_EQ(w.lblInfo->text(), "");
  QApplication::setActiveWindow(&w);
  w.edtGunSonuIlkTarih->setFocus();
  QTest::keyClick(w.edtGunSonuIlkTarih, Qt::Key_Return);
  EXPECT_TRUE(w.edtGunSonuSonTarih->hasFocus());
  QTest::keyClick(w.edtGunSonuSonTarih, Qt::Key_Return);
  EXPECT_TRUE(w.btnGunSonuOk->hasFocus());
  QTest::keyClick(w.btnGunSonuOk, Qt::Key_Return);  // moves on, does not press
  EXPECT_TRUE(w.btnGunSonuClose->hasFocus());
  EXPECT_TRUE(prompter.questions.isEmpty());
}

// The date fields take typed digits wherever the caret is, as an input mask
// does, and step over the dots.
TEST_F(TransactionWindow, DateFieldsTakeDigitsWhereverTheCaretIs) {
  TfrmHareket& w = open(QDate(2026, 12, 14), QDate(2026, 12, 14));
  QApplication::setActiveWindow(&w);
  MaskedDateEdit* e = w.edtGunSonuIlkTarih;
  e->setFocus();
  struct Case {
    int caret;  // -1: the whole field selected
    const char* typed;
    const char* text;
    QDate date;
  } cases[] = {
      {-1, "11122026", "11.12.2026", {2026, 12, 11}},
      {0, "11122026", "11.12.2026", {2026, 12, 11}},
      {3, "05", "14.05.2026", {2026, 5, 14}},
      {2, "0", "14.02.2026", {2026, 2, 14}},  // the dot is stepped over
      {6, "2027", "14.12.2027", {2027, 12, 14}},
      {0, "x3", "34.12.2026", QDate()},  // no such day: the field shows it, the date is invalid
  };
  for (const auto& c : cases) {
    e->setDate(QDate(2026, 12, 14));
    if (c.caret < 0)
      e->selectAll();
    else
      e->setCursorPosition(c.caret);
    QTest::keyClicks(e, c.typed);
    EXPECT_EQ(e->text(), c.text) << c.typed;
    EXPECT_EQ(e->date(), c.date) << c.typed;
  }
  // A field that holds no date: "Tamam" says so, before any question, and writes nothing.
  prompter.answers = {true};
  w.btnGunSonuOkClick();
  EXPECT_EQ(prompter.messages, QStringList({"'34.12.2026' geçerli bir tarih değil."}));
  EXPECT_TRUE(prompter.questions.isEmpty());
  EXPECT_FALSE(w.Busy());
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(TransactionWindow, TamamWritesEveryDayOfTheRangeAnnouncingEach) {
  REQUIRE_TEST_SERVER();
  for (int d = 0; d < 3; ++d) InsertDemoReceipts(conn(), 2, 25, first.addDays(d), true);
  WriteIniValue("DB", "IADEHR", "1");  // the returns go into the sales files, as the timer writes them
  slowDown(0.02);
  // The first line-building call waits until the window was looked at busy.
  LineBuildingGates gates(conn());
  db::Connection gate;
  gate.open(database->connStr());
  LineBuildingGates::hold(gate, 1);
  TfrmHareket& w = open(first, first.addDays(2));
  prompter.answers = {true, true};
  QTimer::singleShot(0, [&] {
    // Busy: the buttons are off and a second click starts nothing.
    EXPECT_TRUE(w.Busy());
    EXPECT_FALSE(w.btnGunSonuOk->isEnabled());
    EXPECT_FALSE(w.btnGunSonuClose->isEnabled());
    EXPECT_FALSE(w.sBitBtn1->isEnabled());
    w.btnGunSonuOkClick();
    LineBuildingGates::release(gate, 1);
  });
  EXPECT_EQ(click(w.btnGunSonuOk),
            QStringList({"01.09.2024 Dosyaları Oluşturuluyor...", "02.09.2024 Dosyaları Oluşturuluyor...",
                         "03.09.2024 Dosyaları Oluşturuluyor...", "Dosyalar Oluşturuldu."}));
  EXPECT_EQ(prompter.questions, QStringList({"Hareket Dosyalarını Oluşturmak İstiyor musunuz?"}));
  EXPECT_EQ(files().size(), 12);
  for (int d = 0; d < 3; ++d) {
    const QString day = first.addDays(d).toString("ddMMyy");
    EXPECT_FALSE(QFileInfo::exists(path("Hd" + day + ".002")));
    EXPECT_EQ(bytes("Hr" + day + ".001"), expected("HR", 1, first.addDays(d), true));
  }
  EXPECT_TRUE(w.btnGunSonuOk->isEnabled());
  EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(TransactionWindow, FailureTexts) {
  REQUIRE_TEST_SERVER();
  for (int d = 0; d < 2; ++d) InsertDemoReceipts(conn(), 2, 5, first.addDays(d), false);
  struct Case {
    const char* name;
    bool answer;
    QDate to;
    std::function<void()> arrange;
    QStringList messages;
    QString status;
    int files;
  } cases[] = {
      {"not confirmed", false, first, [] {}, {}, "", 0},
      {"last day before the first", true, first.addDays(-1), [] {}, {}, "Dosyalar Oluşturuldu.", 0},
      {"no folder", true, first.addDays(1), [&] { WriteIniValue("DB", "PATHHAREKET", hareketDir.file("yok")); },
       {"HAREKET YOLU BULUNAMADI"}, "01.09.2024 Dosyaları Oluşturulamadı: HAREKET YOLU BULUNAMADI", 0},
      {"database error", true, first.addDays(1),
       [&] {
         WriteIniValue("DB", "PATHHAREKET", hareketDir.path());
         conn().exec("UPDATE HAREKET SET Tutar = 100000000 WHERE Belge_ID = 'DEMO-20240901-1-1' AND Satir = 1");
       },
       {"Hr010924.001 yazılamadı: kasa 1, 01.09.2024: numeric field overflow"},
       "01.09.2024 Dosyaları Oluşturulamadı: Hr010924.001 yazılamadı: kasa 1, 01.09.2024: numeric field overflow", 1},
  };
  for (auto& c : cases) {
    c.arrange();
    prompter.messages.clear();
    prompter.answers = {c.answer};
    TfrmHareket& w = open(first, c.to);
    click(w.btnGunSonuOk);
    EXPECT_EQ(w.lblInfo->text(), c.status) << c.name;
    EXPECT_EQ(files().size(), c.files) << c.name;  // a failing day ends the loop
    ASSERT_EQ(prompter.messages.size(), c.messages.size()) << c.name;
    for (int i = 0; i < c.messages.size(); ++i)
      EXPECT_TRUE(prompter.messages[i].contains(c.messages[i])) << c.name << prompter.messages[i].toStdString();
    EXPECT_TRUE(w.btnGunSonuOk->isEnabled()) << c.name;
    delete window;
  }
}

// A box of the timer is open when the run fails: the window cannot show its
// own, and still ends with its outcome in the status line, buttons enabled.
TEST_F(TransactionWindow, AFailedRunWhileAnotherBoxIsOpenEndsWithItsOutcomeInTheStatusLine) {
  REQUIRE_TEST_SERVER();
  for (int d = 0; d < 3; ++d) InsertDemoReceipts(conn(), 1, 5, first.addDays(d), false);
  conn().exec("UPDATE HAREKET SET Tutar = 99999999.995 WHERE Belge_ID = 'DEMO-20240902-1-1' AND Satir = 1");
  TfrmHareket& w = open(first, first.addDays(2));
  struct BoxOpen : ScriptedPrompter {
    std::function<void()> whileOpen;
    void message(const QString& text, const QString& caption, ui::Icon icon) override {
      ScriptedPrompter::message(text, caption, icon);
      if (auto f = std::exchange(whileOpen, nullptr)) f();
    }
  } boxes;
  boxes.answers = {true};
  boxes.whileOpen = [&] { click(w.btnGunSonuOk); };
  ui::showError("the timer's box");
  // The run's own box waits its turn after the open one.
  ASSERT_EQ(boxes.messages.size(), 2);
  EXPECT_TRUE(boxes.messages[1].startsWith("Hr020924.001 yazılamadı")) << boxes.messages[1].toStdString();
  EXPECT_EQ(w.lblInfo->text(), "02.09.2024 Dosyaları Oluşturulamadı: Hr020924.001 yazılamadı: kasa 1, 02.09.2024: "
                               "numeric field overflow");
  EXPECT_TRUE(w.btnGunSonuOk->isEnabled());
  EXPECT_EQ(files(), QStringList({"Hr010924.001"}));  // days 2 and 3 are not written
}

// The status line shows its whole text: long texts break into lines (inside
// a long path too) and the window grows downwards to hold them.
TEST_F(TransactionWindow, TheStatusLineShowsItsWholeText) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 1, 5, first, false);
  const QString folder = hareketDir.file("hareket-dosyalari-icin-uzun-bir-klasor-adi/ve-bir-seviye-daha");
  ASSERT_TRUE(QDir().mkpath(folder + "/" + transactions::TemporaryFileName("Hr010924.001")));
  WriteIniValue("DB", "PATHHAREKET", folder);
  TfrmHareket& w = open(first, first);
  prompter.answers = {true};
  click(w.btnGunSonuOk);
  const QString text = w.lblInfo->text();
  EXPECT_TRUE(text.startsWith("01.09.2024 Dosyaları Oluşturulamadı: Hr010924.001 yazılamadı: kasa 1, 01.09.2024: "
                              "Dosya Yazılamadı. Dosya : " + folder)) << text.toStdString();
  QApplication::processEvents();
  EXPECT_EQ(w.width(), 237);
  EXPECT_GT(w.height(), 211);
  EXPECT_GE(w.lblInfo->height(), w.lblInfo->heightForWidth(w.lblInfo->width()));
  EXPECT_LE(w.lblInfo->geometry().bottom(), w.pnlGunSonu->rect().bottom());
  EXPECT_EQ(w.lblInfo->toolTip(), text);
  // A short text again: the window's own size.
  WriteIniValue("DB", "PATHHAREKET", hareketDir.path());
  prompter.answers = {true};
  click(w.btnGunSonuOk);
  EXPECT_EQ(w.lblInfo->text(), "Dosyalar Oluşturuldu.");
  EXPECT_EQ(w.size(), QSize(237, 211));
}

TEST_F(TransactionWindow, ZReportButtonWritesOneFilePerReport) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 2, 3, first, true);  // one Z report per register, Z number 1
  conn().exec("UPDATE POS_ZRAPORU SET Info = 'A' || chr(10) || 'B' WHERE Sicil_No = 'KASA000002'");
  WriteBytes(path("ZRAP0001.001"), "old\r\n");
  TfrmHareket& w = open(first, first);
  EXPECT_EQ(click(w.sBitBtn1), QStringList({"Z Raporları Oluşturuluyor..", "İşlem Tamamlandı."}));
  EXPECT_EQ(files(), QStringList({"ZRAP0001.001", "ZRAP0001.002"}));
  EXPECT_EQ(bytes("ZRAP0001.001"), "Z RAPORU\r\nKASA 1\r\nTARIH 01.09.2024\r\n");
  EXPECT_EQ(bytes("ZRAP0001.002"), "A\r\nB\r\n");
  EXPECT_TRUE(prompter.questions.isEmpty());  // no question first

  // A range without reports writes nothing; a missing folder leaves the status.
  QFile::remove(path("ZRAP0001.001"));
  w.edtGunSonuIlkTarih->setDate(first.addDays(1));
  w.edtGunSonuSonTarih->setDate(first.addDays(5));
  EXPECT_EQ(click(w.sBitBtn1).last(), "İşlem Tamamlandı.");
  EXPECT_EQ(files(), QStringList({"ZRAP0001.002"}));
  WriteIniValue("DB", "PATHHAREKET", "");
  w.lblInfo->setText("önceki");
  click(w.sBitBtn1);
  EXPECT_EQ(w.lblInfo->text(), "önceki");
  EXPECT_EQ(prompter.messages, QStringList({"HAREKET YOLU BULUNAMADI"}));
}

TEST_F(TransactionWindow, ACloseWhileItWorksWaitsForTheEnd) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 5, first, false);
  // The first line-building call waits until the close was tried.
  LineBuildingGates gates(conn());
  db::Connection gate;
  gate.open(database->connStr());
  LineBuildingGates::hold(gate, 1);
  TfrmHareket& w = open(first, first);
  w.setAttribute(Qt::WA_DeleteOnClose);
  prompter.answers = {true};
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(w.Busy());
    w.close();
    w.reject();  // Escape
    EXPECT_TRUE(w.isVisible());
    LineBuildingGates::release(gate, 1);
  });
  click(w.btnGunSonuOk);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 60000));
  EXPECT_EQ(files().size(), 3);
}

TEST_F(TransactionWindow, TheMenuOpensTheWindowModally) {
  REQUIRE_TEST_SERVER();
  conn();
  dataModule.ConnDB.open(database->connStr());
  WriteIniValue("DB", "HRTIME", "0");
  auto* main = new TfrmMain();
  main->tmrData->stop();
  EXPECT_TRUE(main->HareketDosyasOluturma1->isEnabled());
  QString title;
  bool modal = false;
  QTimer::singleShot(0, [&] {
    title = frmHareket->windowTitle();
    modal = frmHareket->isModal();
    frmHareket->btnGunSonuCloseClick();
  });
  main->HareketDosyasOluturma1->trigger();
  EXPECT_EQ(title, "Hareket Oluşturma");
  EXPECT_TRUE(modal);
  EXPECT_EQ(frmHareket, nullptr);
  CanCloseMain = true;
  delete main;
  CanCloseMain = false;
}
