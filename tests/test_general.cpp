// Shared routines: the settings file rules, padding, code page 1254 files,
// Enter as Tab and the restart.
#include "TestSupport.h"
#include "gui/WidgetHelpers.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"
#include "platform/TextFile1254.h"
#include "untGeneral.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::ReadBytes;
using testsupport::WriteBytes;


TEST(IniFile, ReadsByTheWindowsRules) {
  TempDir dir;
  const QString path = dir.file("KovantaSelvo.ini");
  // The file has the same key in two sections, spaces around a key and its value, quoted values, a
  // quote left open, an empty value and a 3000-character value.
  WriteBytes(path,
             "[Other]\r\nCONNSTR=wrong\r\n"
             "[db]\r\n"
             "connstr =  Provider=SQLOLEDB.1;Data Source=x  \r\n"
             "PATHDATA=\"C:\\Veri Klasoru\\\"\r\n"
             "PATHMESAJ='single'\r\n"
             "TWICE=\"\"in\"\"\r\n"
             "HALF=\"open\r\n"
             "EMPTY=\r\n"
             "LONG=" + QByteArray(3000, 'x') + "\r\n");
  // Sections and keys match whatever their case ("DB" against "[db]", "PathData"), and spaces are
  // trimmed. One outer pair of quotes is removed, and a lone opening quote stays. Values are cut
  // to 2047 characters, and a missing key reads as empty.
  struct Case { const char* key; QString expected; } cases[] = {
      {"CONNSTR", "Provider=SQLOLEDB.1;Data Source=x"},
      {"PathData", "C:\\Veri Klasoru\\"},
      {"PATHMESAJ", "single"},
      {"TWICE", "\"in\""},
      {"HALF", "\"open"},
      {"EMPTY", ""},
      {"MISSING", ""},
      {"LONG", QString(2047, 'x')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini::readValue(path, "DB", c.key), c.expected) << c.key;
  // The section decides which CONNSTR is read.
  EXPECT_EQ(ini::readValue(path, "other", "connstr"), "wrong");
}

TEST(IniFile, MissingFileReadsEmptyAndIsNotCreated) {
  TempDir dir;
  const QString path = dir.file("KovantaSelvo.ini");
  EXPECT_EQ(ini::readValue(path, "DB", "CONNSTR"), "");
  // Reading a missing file does not create it.
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(IniFile, WriteCreatesFileAndSectionAndReplacesInPlace) {
  TempDir dir;
  const QString path = dir.file("KovantaSelvo.ini");
  ini::writeValue(path, "DB", "CONNSTR", "a=b;c=d");
  ini::writeValue(path, "DB", "HRTIME", "5");
  ini::writeValue(path, "Other", "X", "1");
  // The key is replaced in place, keeping the "[DB]" and "CONNSTR" spelling already in the file.
  ini::writeValue(path, "db", "connstr", "new");
  ini::writeValue(path, "DB", "PATHDATA", "/veri/İş");
  // Keys keep their written order, a new section goes after the existing ones, lines end in CRLF,
  // and the non-ASCII value is stored in code page 1254.
  EXPECT_EQ(ReadBytes(path), textfile::encode1254("[DB]\r\nCONNSTR=new\r\nHRTIME=5\r\nPATHDATA=/veri/İş\r\n"
                                                  "[Other]\r\nX=1\r\n"));
  // The file is created without read permission for group or others.
  EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(IniFile, UnwritableFileRaisesThePlatformText) {
  const QString path = "/nonexistent-folder/KovantaSelvo.ini";
  try {
    // The folder does not exist, so the write fails with a WriteError whose text names the file
    // and the platform's cause.
    ini::writeValue(path, "DB", "A", "1");
    FAIL();
  } catch (const ini::WriteError& e) {
    EXPECT_STREQ(e.what(), "Dosya Yazılamadı. Dosya : /nonexistent-folder/KovantaSelvo.ini Hata : Dosya ya da klasör "
                           "bulunamadı");
  }
}

TEST(Padding, TrimsThenPadsAndNeverCuts) {
  // Each function trims whitespace first, including tab, CR and LF. The pad text is added once per
  // missing character, so "ab" padding "5" to 3 gives "abab5". Text already at the width is never
  // cut, and a width of 0 or less only trims.
  struct Case { QString result, expected; } cases[] = {
      {ZeroPadLeft("7", 3), "007"},
      {ZeroPadLeft(" 12 ", 3), "012"},
      {ZeroPadLeft("1234", 3), "1234"},
      {SpacePadRight("abc", 5), "abc  "},
      {SpacePadRight("  abc", 2), "abc"},
      {PadLeftWith("5", "ab", 3), "abab5"},
      {PadRightWith("\t5\r\n", "-", 3), "5--"},
      {PadLeftWith(" x ", "0", 0), "x"},
      {PadLeftWith(" x ", "0", -4), "x"},
      {ZeroPadLeft("", 3), "000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected);
}

TEST(Settings, WholeNumberFallback) {
  // StrToIntDef falls back on empty, non-numeric and fractional text, while "0" parses as 0 and
  // not as the fallback.
  EXPECT_EQ(StrToIntDef("10", 5), 10);
  EXPECT_EQ(StrToIntDef("", 5), 5);
  EXPECT_EQ(StrToIntDef("abc", 5), 5);
  EXPECT_EQ(StrToIntDef("1.5", 5), 5);
  EXPECT_EQ(StrToIntDef("0", 5), 0);
}

TEST(TextFile1254, WritesCodePage1254WithCrLfAndNoBom) {
  TempDir dir;
  const QString path = dir.file("a.txt");
  // Three lines, the middle one empty.
  textfile::writeLines(path, {"İşçi Ğüzel", "", "ÇÖ€"});
  // Every line, the last included, ends in CRLF, and no byte order mark comes first.
  EXPECT_EQ(ReadBytes(path), QByteArray("\xDD\xFE\xE7i \xD0\xFCzel\r\n\r\n\xC7\xD6\x80\r\n"));
  EXPECT_EQ(textfile::readLines(path), QStringList({"İşçi Ğüzel", "", "ÇÖ€"}));
}

TEST(TextFile1254, ByteOrderMarkDecidesAndUnknownCharactersBecomeQuestionMarks) {
  TempDir dir;
  WriteBytes(dir.file("u8.txt"), "\xEF\xBB\xBF" "\xC4\xB0\xC5\x9F\nb");
  // The byte order mark selects UTF-8, and a lone LF also ends a line.
  EXPECT_EQ(textfile::readLines(dir.file("u8.txt")), QStringList({"İş", "b"}));
  // The length is given because the bytes hold zeros that would end a C string.
  WriteBytes(dir.file("u16.txt"), QByteArray("\xFF\xFE\x30\x01\x0D\x00\x0A\x00", 8));
  // The CRLF ends the single line, and no empty line follows it.
  EXPECT_EQ(textfile::readLines(dir.file("u16.txt")), QStringList({"İ"}));
  // A character outside code page 1254 is written as '?'.
  EXPECT_EQ(textfile::encode1254("a\u4E2Db"), QByteArray("a?b"));
  // A missing text file throws, unlike a missing settings file, which reads as empty.
  EXPECT_THROW(textfile::readLines(dir.file("missing.txt")), textfile::FileError);
}

TEST(EnterAsTabTest, EnterMovesToTheNextControlAndIsSwallowed) {
  QDialog form;
  auto* layout = new QVBoxLayout(&form);
  auto* first = new QLineEdit(&form);
  auto* spin = new QSpinBox(&form);  // a compound control: the key arrives in its inner edit
  auto* last = new QLineEdit(&form);
  auto* button = new QPushButton("OK", &form);
  // pressed counts clicks on the button and must stay 0, which shows that no Enter reached it.
  button->setAutoDefault(false);
  int pressed = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
  for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(spin),
                     static_cast<QWidget*>(last), static_cast<QWidget*>(button)})
    layout->addWidget(w);
  // EnterAsTab is parented to the form, which owns and deletes it.
  new EnterAsTab(&form);
  form.show();
  QApplication::setActiveWindow(&form);
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Return);
  EXPECT_TRUE(spin->hasFocus());
  // The key goes to whatever widget holds focus inside the spin box, not to the spin box itself.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(last->hasFocus());
  QTest::keyClick(last, Qt::Key_Return, Qt::ControlModifier);  // not an Enter character
  EXPECT_TRUE(last->hasFocus());
  first->setFocus();
  // Shift with Return still moves forward, to the spin box.
  QTest::keyClick(first, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_TRUE(spin->hasFocus());
  last->setFocus();
  // Other keys pass through unchanged and do not move the focus.
  QTest::keyClick(last, Qt::Key_A);
  EXPECT_EQ(last->text(), "a");
  EXPECT_TRUE(last->hasFocus());
  EXPECT_EQ(pressed, 0);
}

TEST(Restart, StartsTheSameCommandInTheProgramFolderAndEndsWithOne) {
  QString program, dir;
  QStringList args;
  int exitCode = -1;
  // The hooks stand in for starting the new process and for ending this one. The exit hook throws
  // so RestartApplication stops there without ending the test run.
  SetRestartHooks(
      [&](const QString& p, const QStringList& a, const QString& d) { program = p, args = a, dir = d; },
      [&](int code) {
        exitCode = code;
        throw 0;  // stands in for the end of the process
      });
  try {
    RestartApplication(true);
  } catch (int) {
  }
  // Clearing the hooks keeps them from reaching later tests.
  SetRestartHooks({}, {});
  EXPECT_EQ(program, QCoreApplication::applicationFilePath());
  // The arguments passed on leave out the program path, and the working folder ends in '/'.
  EXPECT_EQ(args, QCoreApplication::arguments().mid(1));
  EXPECT_EQ(dir, ApplicationFolder());
  EXPECT_TRUE(dir.endsWith('/'));
  EXPECT_EQ(exitCode, 1);
}

TEST(Restart, PassesOnTheCommandLineAsTheProcessReceivedIt) {
  QStringList args;
  SetRestartHooks([&](const QString&, const QStringList& a, const QString&) { args = a; },
                  [](int) { throw 0; });
  // The command line set here replaces the process's own. Its first element is dropped, and "iki
  // kelime" stays one argument.
  SetCommandLine({"/opt/kovanta/KovantaSelvo", "-platform", "offscreen", "iki kelime"});
  try {
    RestartApplication(true);
  } catch (int) {
  }
  // Both overrides are reset before checking, so a failed expectation cannot leave them set.
  SetCommandLine({});
  SetRestartHooks({}, {});
  EXPECT_EQ(args, QStringList({"-platform", "offscreen", "iki kelime"}));
}

TEST(MessageBoxes, QuestionsDefaultToNoThePlainYesNoBoxToYes) {
  // With no prompter set, real QMessageBoxes open.
  ui::setPrompter(nullptr);
  // Answers the box that opens with No and tells which button was the default.
  auto defaultOf = [](const std::function<bool()>& ask) {
    QMessageBox::StandardButton def = QMessageBox::NoButton;
    // The box runs its own event loop, which fires this timer every 10 ms until the box appears.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        def = box->standardButton(box->defaultButton());
        // Answering No lets ask() return false and the test continue.
        box->button(QMessageBox::No)->click();
      }
    });
    poll.start();
    EXPECT_FALSE(ask());
    return def;
  };
  EXPECT_EQ(defaultOf([] { return ui::askYesNo("Silinsin mi ?"); }), QMessageBox::No);
  EXPECT_EQ(defaultOf([] { return ui::askYesNoDefaultYes("Emin misiniz ?", "KOVANTA"); }), QMessageBox::Yes);
}

TEST(RestartDeathTest, ProcessEndsWithExitCodeOne) {
  // The threadsafe style runs the death test in a freshly started test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetRestartHooks([](const QString&, const QStringList&, const QString&) {}, {});
        RestartApplication(true);
      },
      ::testing::ExitedWithCode(1), "");
}
