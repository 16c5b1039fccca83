#pragma once
// Typing into a field as a user would, whatever kind of field it is: the
// field is emptied and the keys go to it one by one.
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QTest>

inline void TypeInto(QWidget* field, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(field))
    e->clear();
  else if (auto* s = qobject_cast<QAbstractSpinBox*>(field))
    s->clear();
  QTest::keyClicks(field, text);
}
