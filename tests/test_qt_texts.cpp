// Qt's own texts in the program's boxes and dialogs are Turkish.
#include "platform/Prompter.h"
#include "platform/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Mnemonic ampersands are removed so a label such as "&Hayır" compares as "Hayır".
QString plain(QString text) { return text.remove(u'&'); }
}  // namespace

TEST(QtTexts, QuestionBoxAsksInTurkishWithNoAsItsDefault) {
  ASSERT_TRUE(InstallTurkishQtTexts()) << "qtbase_tr is not installed (package qt6-translations-l10n)";
  ui::setPrompter(nullptr);  // the program's own boxes
  QStringList buttons;
  QString defaultButton;
  // The zero-delay timer fires only after askYesNo's box is running its own modal event loop, so
  // the lambda finds that box as the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) buttons << plain(b->text());
    defaultButton = box->defaultButton() ? plain(box->defaultButton()->text()) : QString();
    // Clicking Yes ends the modal loop; without it askYesNo would never return and the test would
    // hang.
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(ui::askYesNo("Soru?"));
  // Sorted because the order of the buttons in the box depends on the platform's style.
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({"Evet", "Hayır"}));
  // With "Hayır" as the default button, pressing Enter declines.
  EXPECT_EQ(defaultButton, "Hayır");
}

TEST(QtTexts, MessageAndDialogButtonsInTurkish) {
  ASSERT_TRUE(InstallTurkishQtTexts());
  // The box is never shown; its button texts come from the translator that was installed.
  QMessageBox box(QMessageBox::NoIcon, "Kovanta", "Bilgi", QMessageBox::Ok);
  EXPECT_EQ(plain(box.button(QMessageBox::Ok)->text()), "Tamam");
  QDialogButtonBox dialogButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(plain(dialogButtons.button(QDialogButtonBox::Ok)->text()), "Tamam");
  EXPECT_EQ(plain(dialogButtons.button(QDialogButtonBox::Cancel)->text()), "İptal");
}

// A box is wide enough for its title beside a title bar's icon and three
// buttons, so no window manager cuts it to "K...".
TEST(QtTexts, ShortBoxesKeepTheirWholeTitle) {
  ui::setPrompter(nullptr);
  QApplication::setApplicationName("KovantaSelvo");
  QList<int> widths;
  QString title;
  auto measure = [&](QMessageBox::StandardButton answer) {
    // The answer is captured by value because measure returns before the timer fires.
    QTimer::singleShot(0, [&, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      widths << box->width();
      title = box->windowTitle();
      box->button(answer)->click();
    });
  };
  measure(QMessageBox::Ok);
  ui::showMessage("Kayıt Yapıldı.");
  measure(QMessageBox::No);
  ui::askYesNo("Sil?");
  // Only the last box's title is kept, which here is the question's.
  EXPECT_EQ(title, "KovantaSelvo");
  QFont titleFont = QApplication::font();
  titleFont.setBold(true);
  // Example: a 100-pixel bold title needs 100 + 72 + 24 = 196 pixels.
  const int needed = QFontMetrics(titleFont).horizontalAdvance(title) + 3 * 24 + 24;
  // Both boxes must have been measured, or the loop below would check nothing.
  ASSERT_EQ(widths.size(), 2);
  for (int w : widths) EXPECT_GE(w, needed);
}
