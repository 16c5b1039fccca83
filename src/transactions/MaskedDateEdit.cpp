/*
 * Keeps the date only as the field's text in dd.MM.yyyy form and parses it back on each read. The
 * arrow action at the end opens a calendar pop-up that is made once and reused; a day clicked
 * there goes through setDate like any other date.
 */
#include "transactions/MaskedDateEdit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QStyle>

namespace {
const QString kFormat = QStringLiteral("dd.MM.yyyy");
}

MaskedDateEdit::MaskedDateEdit(const QDate& date, QWidget* parent) : QLineEdit(parent) {
  setInputMask(QStringLiteral("99.99.9999; "));
  setMaxLength(10);
  setDate(date);
  QAction* open = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  connect(open, &QAction::triggered, this, &MaskedDateEdit::showCalendar);
}

// Any text that is not a full dd.MM.yyyy date, such as a partly typed one, gives an invalid QDate.
QDate MaskedDateEdit::date() const { return QDate::fromString(text(), kFormat); }

void MaskedDateEdit::setDate(const QDate& date) {
  setText(date.toString(kFormat));
  // Caret at the start, so digits typed next overwrite the date from its first position.
  setCursorPosition(0);
}

QString MaskedDateEdit::invalidText() const {
  return QStringLiteral("'%1' geçerli bir tarih değil.").arg(displayText());
}

// A pop-up, not a modal loop: a click on a day sets the field and closes it.
void MaskedDateEdit::showCalendar() {
  if (!calendar_) {
    calendar_ = new QCalendarWidget(this);
    calendar_->setWindowFlags(Qt::Popup);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) {
      setDate(d);
      calendar_->hide();
    });
  }
  if (date().isValid()) calendar_->setSelectedDate(date());
  // Placed just below the field, in screen coordinates, since a pop-up is a top-level window.
  calendar_->move(mapToGlobal(QPoint(0, height())));
  calendar_->show();
}
