#pragma once
// Small builders of the program-file editor's controls.
#include "definitions/EditorChecks.h"
#include "platform/Prompter.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <algorithm>
#include <climits>

namespace programdosyasi {

// A text field that shows its whole value at its maximum length.
inline QLineEdit* TextField(QWidget* parent, int maxLength, bool digitsOnly = false) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(maxLength);
  definitions::FitWholeValue(e, maxLength, digitsOnly);
  definitions::RefuseLongPaste(e);
  return e;
}

// A decimal field: it keeps the text as typed (a spin box would re-read
// "8.5" by its locale as 85); a save reads it by the one number rule, which
// refuses a text that could mean two numbers. Only the characters of a
// number can be typed.
inline QLineEdit* DecimalField(QWidget* parent, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(maxLength);
  e->setAlignment(Qt::AlignRight);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.,]*")), e));
  definitions::FitWholeValue(e, maxLength, true);
  return e;
}

// A whole-number field; without bounds unless the field has its own range.
// The range its column holds is checked on save, naming the field.
inline QSpinBox* NumberField(QWidget* parent, int minimum = INT_MIN, int maximum = INT_MAX) {
  auto* s = new QSpinBox(parent);
  s->setRange(minimum, maximum);
  s->setMaximumWidth(121);
  return s;
}

// A labelled row of a form holding a new field.
inline QLineEdit* TextRow(QFormLayout* form, QWidget* parent, const QString& label, int maxLength,
                          bool digitsOnly = false) {
  QLineEdit* e = TextField(parent, maxLength, digitsOnly);
  form->addRow(label, e);
  return e;
}
inline QSpinBox* NumberRow(QFormLayout* form, QWidget* parent, const QString& label, int minimum = INT_MIN,
                           int maximum = INT_MAX) {
  QSpinBox* s = NumberField(parent, minimum, maximum);
  form->addRow(label, s);
  return s;
}

// A click runs the handler; a server error it throws goes to the error box.
template <class W>
void Wire(QPushButton* button, W* window, void (W::*handler)()) {
  QObject::connect(button, &QPushButton::clicked, window,
                   [window, handler] { ui::guarded([&] { (window->*handler)(); }); });
}

}  // namespace programdosyasi
