#include "transactions/ErrorNotice.h"

#include "platform/Prompter.h"

#include <QLabel>

namespace transactions {

ErrorNotice::Step ErrorNotice::Next(const QString& error, const QString& statusText) {
  Step step;
  if (!error.isEmpty()) {
    if (error != shown_) {
      shown_ = error;
      step.showBox = true;
      step.status = error;
    }
    return step;
  }
  // Another message may have taken the status line meanwhile: it stays.
  if (!shown_.isEmpty() && statusText == shown_) step.status = QString();
  shown_.clear();
  return step;
}

void ErrorNotice::Apply(const QString& error, QLabel* status) {
  const Step step = Next(error, status->text());
  if (step.status) {
    status->setText(*step.status);
    status->adjustSize();
  }
  if (step.showBox) ui::showError(error);
}

}  // namespace transactions
