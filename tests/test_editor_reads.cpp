// Editors whose first read failed (the server refused the connection): the
// box says in Turkish what could not be read and that the connection was
// lost, before the server's own text; nothing is saved or deleted until the
// list has been read.
#include "ConnectionOutage.h"
#include "EditorFixture.h"
#include "EditorWrites.h"
#include "TestSupport.h"
#include "definitions/KasiyerModel.h"
#include "definitions/untKasaTanim.h"
#include "definitions/untKasiyer.h"
#include "definitions/untPosKrediTanim.h"
#include "dmMain.h"
#include "untGeneral.h"

#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct EditorReads : EditorDatabaseTest {};

const QString kLost = "Veritabanı bağlantısı koptu: ";

}  // namespace

TEST_F(EditorReads, AListNeverReadIsSaidInTurkishAndNothingIsSavedUntilItIsRead) {
  c().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'R1');"
           "INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (1, 46, 'Akbank T.A.Ş.')");
  struct Case {
    const char* name;
    std::function<DefinitionDialog*()> make;
    const char* table;
  };
  const Case cases[] = {
      {"Kasa Tanımları", [] { return new TfrmKasaTanim(); }, "SELECT CASHREGISTERNO, REGISTERCODE FROM SERVER_CASHREGISTER"},
      {"Pos Kredi Tanımları", [] { return new TfrmPosKrediTanim(); }, "SELECT KREDINO, BKMNO FROM TBL_KREDI_TIP"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QStringList before = Rows(c(), k.table);
    std::unique_ptr<QObject> owner;
    QPointer<DefinitionDialog> w = k.make();
    owner.reset(w.data());
    {
      RefusedConnections refused(t->name());
      ShowAndWait(w);
    }
    const QStringList texts = prompter.takeMessages();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QString::fromUtf8(k.name) + " okunamadı:\n" + kLost)) << texts[0].toStdString();
    for (QPushButton* b : {w->btnSaveProg, w->btnDel}) {
      prompter.answers = {true};
      Press(b);
      EXPECT_EQ(prompter.takeMessages(), QStringList({DefinitionDialog::kListeOkunamadiKaydedilmez}));
    }
    EXPECT_EQ(Rows(c(), k.table), before);
    // "Yeni" reads it again; then a save goes.
    Press(w->btnNew);
    EXPECT_TRUE(prompter.takeMessages().isEmpty());
  }
}

TEST_F(EditorReads, ACashierListNeverReadSaysTheConnectionWasLostInTurkish) {
  QPointer<TfrmKasiyer> w;
  {
    RefusedConnections refused(t->name());
    w = new TfrmKasiyer();  // reads from the start
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Loading(); }, 60000));
  }
  const QStringList texts = prompter.takeMessages();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].startsWith(kKasiyerOkunamadi + kLost)) << texts[0].toStdString();
  delete w;
}

// A connection the worker could not open reads as every lost connection
// does, in Turkish before the driver's own text; a text that already says so
// is left as it is.
TEST(EditorWriterTexts, AConnectionThatCouldNotBeOpenedIsSaidInTurkish) {
  const QString driver = "connection to server at \"127.0.0.1\", port 5432 failed: timeout expired";
  EXPECT_EQ(definitions::ConnectionFailureText(driver), kLost + driver);
  EXPECT_EQ(definitions::ConnectionFailureText(kLost + driver), kLost + driver);
  definitions::WriteOutcome lost;
  lost.linkLost = true;
  lost.text = definitions::ConnectionFailureText(driver);
  EXPECT_EQ(definitions::SaveFailureText("Kasa Tanımları", lost, QString()),
            "Kasa Tanımları kaydedilemedi, sunucu yanıt vermedi:\n" + kLost + driver);
}
