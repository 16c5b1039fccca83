// The main window: close protection, the transaction timer's period, the
// message list and the one-error-box rule.
#include "DataPassTestSupport.h"
#include "MainWindowTestSupport.h"
#include "TestSupport.h"
#include "dmMain.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct MainWindowFixture : ::testing::Test, ProgramFolder, MainWindowScene {
  ScriptedPrompter prompter;
  TdmdPrj dataModule;

  MainWindowFixture() { dmdPrj = &dataModule; }
  ~MainWindowFixture() override {
    closeMain();
    dmdPrj = nullptr;
  }
  TfrmMain& open() { return openMain(); }
};

}  // namespace

TEST_F(MainWindowFixture, OnlyCtrlKClosesFromAnyControl) {
  TfrmMain& w = open();
  EXPECT_EQ(w.windowTitle(), "Kovanta Selvo Arabirim");
  EXPECT_FALSE(w.close());
  for (auto mods : {Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier),
                    Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::NoModifier),
                    Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)}) {
    QTest::keyClick(w.chkMesajGuncel, Qt::Key_K, mods);
    EXPECT_TRUE(w.isVisible());
  }
  EXPECT_FALSE(CanCloseMain);
  QTest::keyClick(w.grdMesaj, Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(CanCloseMain);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowFixture, TransactionTimerPeriodComesFromHrTime) {
  struct Case { const char* value; int interval; bool active; } cases[] = {
      {nullptr, 5000, true}, {"10", 10000, true}, {"abc", 5000, true}, {"0", 0, false},
      {"3000000", INT_MAX, true}};  // more than a timer holds: as long as it can wait
  QFile::remove(SettingsFilePath());  // the first case: no HRTIME at all
  for (const auto& c : cases) {
    if (c.value) WriteIniValue("DB", "HRTIME", c.value);
    TfrmMain& w = open();
    EXPECT_EQ(w.tmrHareket->interval(), c.interval) << (c.value ? c.value : "missing");
    EXPECT_EQ(w.tmrHareket->isActive(), c.active) << (c.value ? c.value : "missing");
    EXPECT_EQ(w.tmrData->interval(), 1000);
    closeMain();
  }
}

TEST_F(MainWindowFixture, MessageListShowsTheStatusListWithItsCaptions) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (3, 'AB1'), (4, 'AB2');"
                "SELECT SP_SET_KASA_MESSAGE(7::smallint)");
  dataModule.ConnDB.open(t.connStr());
  TfrmMain& w = open();
  auto* model = w.grdMesaj->model();
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_TRUE(w.grdMesaj->emptyTextShown());
  w.ShowMessageList(t.conn().callProc("SP_MESAJ_DURUM_LIST"));  // as the data worker reads it
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_FALSE(w.grdMesaj->emptyTextShown());
  QStringList captions;
  for (int c = 0; c < model->columnCount(); ++c) captions << model->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(captions, QStringList({"K.No", "Mesaj Tipi", "Durum", "Açıklama", "Mesaj O.Tarihi",
                                   "Kasa Msj.A.Tarihi", "Kasa İşl.Bit.Tarihi"}));
  EXPECT_EQ(model->index(0, 1).data().toString(), "ÜRÜN BİLGİLERİ");
  EXPECT_EQ(model->index(0, 2).data().toString(), "MESAJ ARKA OFİS TARAFINDAN BIRAKILDI");
  EXPECT_EQ(model->index(0, 5).data().toString(), "");
}

// One error box at a time: an error raised while one is open goes to the
// status line at once and waits its turn for its own box; none is dropped,
// the same text waiting twice is shown once.
TEST_F(MainWindowFixture, AtMostOneErrorBoxLaterErrorsWaitTheirTurn) {
  TfrmMain& w = open();
  struct NestingPrompter : ScriptedPrompter {
    TfrmMain* window = nullptr;
    void message(const QString& text, const QString& caption, ui::Icon icon) override {
      ScriptedPrompter::message(text, caption, icon);
      // While this box is open, the next pass fails too, and an editor's save.
      if (messages.size() == 1) {
        window->ReportError("ikinci hata");
        EXPECT_EQ(window->StatusText(), "ikinci hata");
        window->ReportError("ikinci hata");
        ui::showError("Kasa Tanımları kaydedilemedi");
      }
    }
  } nesting;
  nesting.window = &w;
  w.ReportError("birinci hata");
  EXPECT_EQ(nesting.messages, QStringList({"birinci hata", "ikinci hata", "Kasa Tanımları kaydedilemedi"}));
  w.ReportError("üçüncü hata");
  EXPECT_EQ(nesting.messages,
            QStringList({"birinci hata", "ikinci hata", "Kasa Tanımları kaydedilemedi", "üçüncü hata"}));
}

TEST_F(MainWindowFixture, MessageRefreshTickIsPlainlyVisibleTickedAndUnticked) {
  TfrmMain& w = open();
  QCheckBox* box = w.chkMesajGuncel;
  QStyleOptionButton opt;
  opt.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
  ASSERT_FALSE(indicator.isEmpty());
  box->setChecked(true);
  const QImage ticked = box->grab().toImage();
  box->setChecked(false);
  const QImage unticked = box->grab().toImage();
  // The tick is a dark mark on the box's light ground: many of the box's
  // pixels differ strongly between the two states.
  int strong = 0;
  for (int y = indicator.top(); y <= indicator.bottom(); ++y)
    for (int x = indicator.left(); x <= indicator.right(); ++x)
      if (qAbs(qGray(ticked.pixel(x, y)) - qGray(unticked.pixel(x, y))) > 128) ++strong;
  EXPECT_GE(strong, indicator.width() * indicator.height() / 10) << "of " << indicator.width() * indicator.height();
  // The caption stays white on the picture.
  EXPECT_EQ(box->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(MainWindowFixture, ALongStatusTextShowsWholeInItsTooltipAndCanBeCopied) {
  TfrmMain& w = open();
  const QString text = "Mesaj Dosyası Yazılamadı. Dosya : /srv/paylasim/mesaj/" + QString(200, u'x') +
                       "/MESAJ.1 Hata : Dosya boyu sınırı aşıldı";
  w.ShowStatus(text);
  EXPECT_EQ(w.StatusText(), text);
  EXPECT_EQ(w.lblInfo->toolTip(), text);
  const QPoint at(5, 5);
  QHelpEvent help(QEvent::ToolTip, at, w.lblInfo->mapToGlobal(at));
  QApplication::sendEvent(w.lblInfo, &help);
  EXPECT_EQ(QToolTip::text(), text);
  // Dark text on the tooltip's light ground (not the status line's white).
  int dark = 0;
  for (QWidget* tip : QApplication::topLevelWidgets()) {
    if (QString(tip->metaObject()->className()) != "QTipLabel") continue;
    const QImage image = tip->grab().toImage();
    for (int y = 3; y < image.height() - 3; ++y)
      for (int x = 3; x < image.width() - 3; ++x) dark += qGray(image.pixel(x, y)) < 100;
  }
  EXPECT_GT(dark, 500);
  QToolTip::hideText();
  // Selected with the mouse, it copies whole.
  EXPECT_TRUE(w.lblInfo->textInteractionFlags() & Qt::TextSelectableByMouse);
  w.lblInfo->setSelection(0, static_cast<int>(text.size()));
  EXPECT_EQ(w.lblInfo->selectedText(), text);
}

TEST_F(MainWindowFixture, TheSameStatusTextOrListAgainRedrawsNothing) {
  TfrmMain& w = open();
  w.ShowStatus("İşlem Tamamlandı.");
  db::ResultSet rows;
  rows.columns = QStringList({"KASANO", "MESAJTIPI"});
  rows.rows = {{1, "ÜRÜN BİLGİLERİ"}, {2, "ÜRÜN BİLGİLERİ"}};
  w.ShowMessageList(rows);
  w.grdMesaj->setCurrentRow(1);
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      count += e->type() == QEvent::Paint;
      return false;
    }
  } status, list;
  w.lblInfo->installEventFilter(&status);
  w.grdMesaj->viewport()->installEventFilter(&list);
  // What was drawn before is done once a whole round of the event loop
  // paints neither.
  for (int round = 0, before = -1; round < 100 && before != status.count + list.count; ++round) {
    before = status.count + list.count;
    LetPendingEventsRun();
  }
  status.count = list.count = 0;
  w.ShowStatus("İşlem Tamamlandı.");
  w.ShowMessageList(rows);
  LetPendingEventsRun();
  EXPECT_EQ(status.count, 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(w.grdMesaj->currentRow(), 1);  // the user's place is kept
  rows.rows[1][1] = "CARİ BİLGİLERİ";
  w.ShowMessageList(rows);
  LetPendingEventsRun();
  EXPECT_GT(list.count, 0);
  EXPECT_EQ(w.grdMesaj->model()->index(1, 1).data().toString(), "CARİ BİLGİLERİ");
}

// The menus from the keyboard: every menu and item has its underlined letter
// (the captions' text unchanged), unique within its menu; F10, Alt alone and
// Alt with a menu's letter open it.
TEST_F(MainWindowFixture, TheMenusOpenFromTheKeyboard) {
  TfrmMain& w = open();
  QApplication::setActiveWindow(&w);
  const auto plain = [](QString t) { return t.remove('&'); };
  const auto letter = [](const QString& t) { return t.at(t.indexOf('&') + 1).toUpper(); };
  QStringList captions;
  for (QAction* menu : w.menuBar()->actions()) {
    captions << plain(menu->text());
    EXPECT_TRUE(menu->text().contains('&')) << menu->text().toStdString();
    QSet<QChar> letters;
    for (QAction* item : menu->menu()->actions()) {
      captions << plain(item->text());
      ASSERT_TRUE(item->text().contains('&')) << item->text().toStdString();
      EXPECT_FALSE(letters.contains(letter(item->text()))) << item->text().toStdString();
      letters.insert(letter(item->text()));
    }
  }
  EXPECT_EQ(captions, QStringList({"Tanımlar", "Kasa Tanımları", "Kasiyer Tanımları", "Pos Kredi Tip Tanımları",
                                   "Cihaz Program Ayarları", "Hareket", "Hareket Dosyası Oluşturma"}));
  QMenu* tanimlar = w.menuBar()->actions().at(0)->menu();
  QMenu* hareket = w.menuBar()->actions().at(1)->menu();
  const struct {
    const char* name;
    std::function<void()> keys;
    QMenu* opened;
  } ways[] = {
      {"F10", [&] { QTest::keyClick(&w, Qt::Key_F10); }, tanimlar},
      {"Alt", [&] {
         QTest::keyPress(&w, Qt::Key_Alt, Qt::AltModifier);
         QTest::keyRelease(&w, Qt::Key_Alt);
       }, tanimlar},
      {"Alt+T", [&] { QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier); }, tanimlar},
      {"Alt+H", [&] { QTest::keyClick(&w, Qt::Key_H, Qt::AltModifier); }, hareket},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    way.keys();
    // Opened, or (where the style takes Alt itself) its menu highlighted for the arrow keys and Enter.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return way.opened->isVisible() || w.menuBar()->activeAction() == way.opened->menuAction(); }, 5000))
        << w.style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, &w);
    way.opened->hide();
    w.menuBar()->setActiveAction(nullptr);
    QApplication::setActiveWindow(&w);
  }
}
