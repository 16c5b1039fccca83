#include "platform/LinkOutage.h"

#include "platform/Database.h"

namespace platform {

bool LinkOutage::IsLinkLost(const QString& error) {
  // A pass that names a file puts the cause after the file's name.
  return error.contains(QString::fromUtf8(db::kLinkLostLead));
}

LinkOutage::Step LinkOutage::Next(Pass pass, const QString& error, const QString& statusText) {
  Step step;
  if (IsLinkLost(error)) {
    step.showBox = lost_.empty();
    lost_.insert(pass);
    if (statusText != error) step.status = error;
    shown_ = error;
    return step;
  }
  if (lost_.erase(pass) == 0 || !lost_.empty()) return step;
  // Over: its text leaves the status line unless another took its place.
  if (!shown_.isEmpty() && statusText == shown_) step.status = QString();
  shown_.clear();
  return step;
}

}  // namespace platform
