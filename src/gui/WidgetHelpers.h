#pragma once
// Helpers the windows share: Enter as Tab, the editor windows' buttons and
// bold field captions.
#include <QObject>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Enter moves the focus to the next control and is swallowed. Installed on a
// window, it sees the keys of all its controls.
class EnterAsTab : public QObject {
 public:
  explicit EnterAsTab(QWidget* window);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A field whose own filter acts on Enter first: this filter leaves its
  // Enter alone, and the field's filter calls MoveOn when done.
  static void LeaveEnterTo(QWidget* field);
  // Moves the focus from `from` to the next control of the window.
  void MoveOn(QWidget* from);
  // A key press that is Enter here: Return or Enter, with Shift (the same
  // character) or none; Ctrl+Enter and Alt+Enter are not.
  static bool IsEnter(const QEvent* event);
  // A control that Tab (and so Enter) stops at.
  static bool TakesTab(const QWidget* w);

 private:
  QWidget* window_;
};

// A button of an editor window that Enter never presses (Enter moves on, see
// EnterAsTab); `tabStop` says whether Tab reaches it.
QPushButton* EditorButton(const QString& caption, QWidget* parent, bool tabStop = false);
// A field caption in bold, as the editor windows show them.
QLabel* BoldLabel(const QString& caption, QWidget* parent);
