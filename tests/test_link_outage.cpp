// A server restart as the main window's passes meet it: every pass in the
// outage says so in the status line, one box tells of the outage, the passes
// go on once the server is back, and the next outage is told again.
#include "ConnectionOutage.h"
#include "DataPassTestSupport.h"
#include "TestSupport.h"
#include "dmMain.h"
#include "platform/LinkOutage.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testsupport;
using platform::LinkOutage;

TEST(LinkOutage, OneBoxPerOutageTheStatusLineMeanwhileAndOverWhenEveryPassWentThrough) {
  const QString lost1 = "Veritabanı bağlantısı koptu: terminating connection due to administrator command";
  const QString lost2 = "Veritabanı bağlantısı koptu: the database system is starting up";
  const QString fileLost = "Hr141226.001 yazılamadı: kasa 1, 14.12.2026: " + lost2;
  LinkOutage o;
  // Not a lost link: nothing of the outage's.
  auto s = o.Next(LinkOutage::Pass::Data, "HATA : başka", "");
  EXPECT_FALSE(s.showBox);
  EXPECT_FALSE(s.status);
  s = o.Next(LinkOutage::Pass::Data, lost1, "");
  EXPECT_TRUE(s.showBox);
  EXPECT_EQ(s.status, lost1);
  s = o.Next(LinkOutage::Pass::Transactions, fileLost, lost1);
  EXPECT_FALSE(s.showBox);
  EXPECT_EQ(s.status, fileLost);
  s = o.Next(LinkOutage::Pass::Data, lost2, fileLost);
  EXPECT_FALSE(s.showBox);
  EXPECT_EQ(s.status, lost2);
  s = o.Next(LinkOutage::Pass::Data, lost2, lost2);
  EXPECT_FALSE(s.showBox);
  EXPECT_FALSE(s.status);
  // The data pass is through; the transaction pass still meets the outage.
  s = o.Next(LinkOutage::Pass::Data, "", "İşlem Tamamlandı.");
  EXPECT_FALSE(s.status);
  EXPECT_TRUE(o.Active());
  s = o.Next(LinkOutage::Pass::Transactions, lost2, "İşlem Tamamlandı.");
  EXPECT_FALSE(s.showBox);
  // Through: its text leaves the status line.
  s = o.Next(LinkOutage::Pass::Transactions, "", lost2);
  EXPECT_EQ(s.status, QString());
  EXPECT_FALSE(o.Active());
  // The next outage is told again.
  EXPECT_TRUE(o.Next(LinkOutage::Pass::Transactions, lost1, "").showBox);
}

namespace {

struct OutageWindowFixture : ::testing::Test {
  TempDir dir, mesaj, data, hareket;
  ScriptedPrompter prompter;
  TdmdPrj dataModule;
  QPointer<TfrmMain> window;

  OutageWindowFixture() {
    SetApplicationFolder(dir.path());
    WriteIniValue("DB", "PATHMESAJ", mesaj.path());
    WriteIniValue("DB", "PATHDATA", data.path());
    WriteIniValue("DB", "PATHHAREKET", hareket.path());
    WriteIniValue("DB", "HRTIME", "3600");  // the transaction passes are run by the test
    dmdPrj = &dataModule;
    CanCloseMain = false;
  }
  ~OutageWindowFixture() override {
    CanCloseMain = true;
    delete window;
    CanCloseMain = false;
    dmdPrj = nullptr;
    SetApplicationFolder(QString());
  }
  TfrmMain& open(TestDatabase& t) {
    dataModule.ConnDB.open(t.connStr());
    window = new TfrmMain();
    window->show();
    window->tmrData->stop();
    return *window;
  }
  // One transaction pass as its timer starts it; true once it has ended.
  bool RunHareketPass(TfrmMain& w) {
    w.tmrHareketTimer();
    return QTest::qWaitFor([&] { return w.tmrHareket->isActive(); }, 20000);
  }
  // The server restarts: every connection but the main window's shared one
  // is ended, and new ones are refused while the returned object lives.
  std::unique_ptr<RefusedConnections> restart(TestDatabase& t) {
    auto refused = std::make_unique<RefusedConnections>(t.name());
    const int gui = dataModule.ConnDB.query("SELECT pg_backend_pid()").rows[0][0].toInt();
    t.conn().query("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                   "WHERE datname = current_database() AND pid NOT IN (pg_backend_pid(), ?)",
                   {gui});
    return refused;
  }
};

const QString kLost = QStringLiteral("Veritabanı bağlantısı koptu: ");

}  // namespace

TEST_F(OutageWindowFixture, AServerRestartIsToldOnceInABoxAndInTheStatusLineByEveryPass) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TfrmMain& w = open(t);
  ASSERT_TRUE(RunDataPass(w));  // both workers connect
  ASSERT_TRUE(RunHareketPass(w));
  ASSERT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
  WriteBytes(mesaj.file("MESAJ.1"), "110\r\n");

  for (int outage = 1; outage <= 2; ++outage) {
    SCOPED_TRACE("outage " + std::to_string(outage));
    {
      const auto refused = restart(t);
      ASSERT_TRUE(RunDataPass(w));
      ASSERT_EQ(prompter.messages.size(), outage);
      EXPECT_TRUE(prompter.messages.last().startsWith(kLost)) << prompter.messages.last().toStdString();
      EXPECT_TRUE(w.StatusText().startsWith(kLost)) << w.StatusText().toStdString();
      // Every later pass of either timer says so in the status line only.
      for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(RunHareketPass(w));
        EXPECT_TRUE(w.StatusText().contains(kLost)) << w.StatusText().toStdString();
        w.ShowStatus(QString());
        ASSERT_TRUE(RunDataPass(w));
        EXPECT_TRUE(w.StatusText().startsWith(kLost)) << w.StatusText().toStdString();
      }
      EXPECT_EQ(prompter.messages.size(), outage);
      EXPECT_TRUE(w.tmrData->isActive());
      w.tmrData->stop();
    }
    // The server is back: the waiting file is imported, no box.
    ASSERT_TRUE(RunDataPass(w));
    EXPECT_EQ(w.StatusText(), "İşlem Tamamlandı.");
    EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.1")), "110\r\n200000000000000\r\n300000000000000\r\n");
    ASSERT_TRUE(RunHareketPass(w));
    EXPECT_EQ(prompter.messages.size(), outage);
    WriteBytes(mesaj.file("MESAJ.1"), "110\r\n");
  }
}
