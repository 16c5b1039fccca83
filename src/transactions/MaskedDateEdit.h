#pragma once
// A date field as the transaction window has always had it: an input mask
// "99.99.9999", so typed digits go wherever the caret is and the dots are
// stepped over ("11122026" typed over the field reads 11.12.2026); a button
// at its end opens a calendar. What the field shows is what date() gives:
// an invalid date when the text is none.
#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

class MaskedDateEdit : public QLineEdit {
 public:
  explicit MaskedDateEdit(const QDate& date, QWidget* parent = nullptr);

  QDate date() const;  // invalid when the text is no date
  void setDate(const QDate& date);
  // The error text for a field that holds no date.
  QString invalidText() const;

 private:
  void showCalendar();
  QCalendarWidget* calendar_ = nullptr;
};
