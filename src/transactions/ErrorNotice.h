#pragma once
// The errors of a pass that runs every few seconds: an error is shown once
// in a box and stays in the status line while it lasts; a different error, or
// the same one after a pass went through, is shown again; a pass that goes
// through clears the status text the last failure set.
#include <QString>
#include <optional>

namespace transactions {

class ErrorNotice {
 public:
  struct Step {
    bool showBox = false;
    std::optional<QString> status;  // the status line's new text, when it changes
  };
  // `error` is the pass's error text (empty when it went through);
  // `statusText` what the status line shows now.
  Step Next(const QString& error, const QString& statusText);

 private:
  QString shown_;
};

}  // namespace transactions
