#pragma once
// A lost link to the database server as the background passes meet it. A
// server restart fails every pass for a while, each time with another text
// ("terminating connection ...", "the database system is starting up"),
// and the passes go on once it is back: the outage is shown in a box once,
// when it begins, and in the status line by every pass that meets it. It is
// over when every pass that met it has gone through again.
#include <QString>
#include <optional>
#include <set>

namespace platform {

class LinkOutage {
 public:
  enum class Pass { Data, Transactions };
  struct Step {
    bool showBox = false;           // the outage begins: show the error in a box
    std::optional<QString> status;  // the status line's new text, when it changes
  };

  // Whether a pass's error text tells of a lost link.
  static bool IsLinkLost(const QString& error);

  // A pass's outcome: `error` its error text (empty when it went through),
  // `statusText` what the status line shows now. An error that is no lost
  // link ends the outage for that pass too (the server answered); the caller
  // reports it as usual.
  Step Next(Pass pass, const QString& error, const QString& statusText);
  bool Active() const { return !lost_.empty(); }

 private:
  std::set<Pass> lost_;  // the passes whose last outcome was a lost link
  QString shown_;        // the text the outage last put into the status line
};

}  // namespace platform
