#pragma once
// Message boxes and Yes/No questions go through one prompter, so tests can
// answer them. Error boxes follow one rule: at most one is open at a time;
// an error raised while one is open waits its turn and is shown after it (a
// text already waiting is not queued twice); none is dropped.
#include <QString>
#include <functional>

class QWidget;

namespace ui {

enum class Icon { None, Information, Warning, Error, Question };

class Prompter {
 public:
  virtual ~Prompter() = default;
  // A message with an OK button; returns when it was closed.
  virtual void message(const QString& text, const QString& caption, Icon icon) = 0;
  // Yes and No, No being the default button; true only on Yes.
  virtual bool ask(const QString& text, const QString& caption, Icon icon) = 0;
  // Yes and No, Yes being the default button (a plain Yes/No message box);
  // true only on Yes.
  virtual bool askDefaultYes(const QString& text, const QString& caption, Icon icon) {
    return ask(text, caption, icon);
  }
};

// The prompter in use (message boxes unless a test installed its own).
Prompter& prompter();
void setPrompter(Prompter* p);  // nullptr restores the message boxes

inline void showMessage(const QString& text, const QString& caption = QString(),
                        Icon icon = Icon::None) {
  prompter().message(text, caption, icon);
}
inline bool askYesNo(const QString& text, const QString& caption = QString(),
                     Icon icon = Icon::Question) {
  return prompter().ask(text, caption, icon);
}
inline bool askYesNoDefaultYes(const QString& text, const QString& caption = QString(),
                               Icon icon = Icon::Question) {
  return prompter().askDefaultYes(text, caption, icon);
}

// The window a box belongs to: the modal window on top, else the active
// one. A box of a window kept on top is kept on top too, so that it never
// opens behind the window that raised it.
QWidget* BoxParent();
void KeepAboveParent(QWidget& box);

// The standard error box: shown now, or after the error box open now when
// there is one; returns whether it was shown now (false: it waits its turn).
bool showError(const QString& text);
bool errorBoxOpen();

// Runs a slot body; an exception that escapes it is shown in the error box
// instead of crossing the event loop.
void guarded(const std::function<void()>& body);

}  // namespace ui
