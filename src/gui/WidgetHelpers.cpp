/*
 * Makes Enter move the focus within one window through an application-wide event filter, and
 * builds the editor windows' buttons and bold labels. eventFilter acts only on a plain Enter sent
 * to a control of the watched window while that window is visible, and only if the field has not
 * claimed Enter through LeaveEnterTo. MoveOn then walks the focus chain to the next control Tab
 * would stop at.
 */
#include "gui/WidgetHelpers.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

namespace {
// Dynamic property set by LeaveEnterTo; a field that carries it handles its own Enter.
const char* const kOwnEnter = "enterAsTabLeftToField";
}

EnterAsTab::EnterAsTab(QWidget* window) : QObject(window), window_(window) {
  // Seen application-wide, so controls added later are covered too.
  QCoreApplication::instance()->installEventFilter(this);
}

bool EnterAsTab::eventFilter(QObject* watched, QEvent* event) {
  if (!IsEnter(event)) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || w->window() != window_ || !window_->isVisible()) return false;
  if (w->property(kOwnEnter).toBool()) return false;
  MoveOn(w);
  return true;
}

bool EnterAsTab::IsEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  // Shift+Enter types the same Enter character; Ctrl+Enter and Alt+Enter do not.
  return !(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
}

bool EnterAsTab::TakesTab(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && !w->focusProxy();
}

void EnterAsTab::LeaveEnterTo(QWidget* field) { field->setProperty(kOwnEnter, true); }

void EnterAsTab::MoveOn(QWidget* from) {
  // A control inside a compound control moves on its own window all the same.
  QWidget* focus = window_->focusWidget() ? window_->focusWidget() : from;
  // Walks until it finds a tab-stopping control of this window; arriving back at focus ends the
  // loop when no control qualifies, so the focus stays where it is.
  QWidget* next = focus->nextInFocusChain();
  while (next && next != focus && (!TakesTab(next) || next->window() != window_))
    next = next->nextInFocusChain();
  if (next && next != focus) next->setFocus(Qt::TabFocusReason);
}

QPushButton* EditorButton(const QString& caption, QWidget* parent, bool tabStop) {
  auto* b = new QPushButton(caption, parent);
  b->setAutoDefault(false);
  b->setDefault(false);
  b->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
  return b;
}

QLabel* BoldLabel(const QString& caption, QWidget* parent) {
  auto* l = new QLabel(caption, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}
