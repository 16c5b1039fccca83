#include "transactions/ErrorNotice.h"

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

}  // namespace transactions
