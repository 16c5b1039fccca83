#include "platform/Prompter.h"

#include "platform/Database.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <exception>

namespace ui {
namespace {

// A window manager cuts a title its bar cannot hold ("K..."): a box is at
// least as wide as its title in a title bar's larger bold letters, beside
// the bar's icon and buttons.
void FitTitle(QMessageBox& box) {
  constexpr int kTitleBarDecorations = 160;
  QFont font = box.font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarDecorations;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

class BoxPrompter : public Prompter {
 public:
  void message(const QString& text, const QString& caption, Icon icon) override {
    QMessageBox box(toBoxIcon(icon), caption.isEmpty() ? QApplication::applicationName() : caption,
                    text, QMessageBox::Ok, BoxParent());
    KeepAboveParent(box);
    FitTitle(box);
    box.exec();
  }
  bool ask(const QString& text, const QString& caption, Icon icon) override {
    return question(text, caption, icon, QMessageBox::No);
  }
  bool askDefaultYes(const QString& text, const QString& caption, Icon icon) override {
    return question(text, caption, icon, QMessageBox::Yes);
  }

 private:
  static bool question(const QString& text, const QString& caption, Icon icon,
                       QMessageBox::StandardButton defaultButton) {
    QMessageBox box(toBoxIcon(icon), caption.isEmpty() ? QApplication::applicationName() : caption,
                    text, QMessageBox::Yes | QMessageBox::No, BoxParent());
    KeepAboveParent(box);
    box.setDefaultButton(defaultButton);
    FitTitle(box);
    return box.exec() == QMessageBox::Yes;
  }
  static QMessageBox::Icon toBoxIcon(Icon icon) {
    switch (icon) {
      case Icon::Information: return QMessageBox::Information;
      case Icon::Warning: return QMessageBox::Warning;
      case Icon::Error: return QMessageBox::Critical;
      case Icon::Question: return QMessageBox::Question;
      case Icon::None: break;
    }
    return QMessageBox::NoIcon;
  }
};

BoxPrompter boxPrompter;

}  // namespace

QWidget* BoxParent() {
  // The modal window on top raised the box (its handlers are the only ones
  // that run); the active window may be another one, or none for a moment
  // after a box closed.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

void KeepAboveParent(QWidget& box) {
  // A window kept on top would cover a box of the usual layer.
  if (const QWidget* parent = box.parentWidget();
      parent && parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

namespace {
Prompter* current = &boxPrompter;
bool errorOpen = false;
// Errors raised while a box was open, shown in turn after it.
QStringList waiting;

}  // namespace

Prompter& prompter() { return *current; }
void setPrompter(Prompter* p) { current = p ? p : &boxPrompter; }

bool errorBoxOpen() { return errorOpen; }

bool showError(const QString& text) {
  if (errorOpen) {
    // The same text already waiting (a timer's repeated outage, say) is shown once.
    if (!waiting.contains(text)) waiting << text;
    return false;
  }
  errorOpen = true;
  waiting << text;
  try {
    while (!waiting.isEmpty()) current->message(waiting.takeFirst(), QString(), Icon::Error);
  } catch (...) {
    errorOpen = false;
    waiting.clear();
    throw;
  }
  errorOpen = false;
  return true;
}

void guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const db::DbError& e) {
    showError(e.text());
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
  } catch (...) {
    showError(QStringLiteral("Unknown error"));
  }
}

}  // namespace ui
