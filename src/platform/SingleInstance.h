#pragma once
// One running copy per user and desktop session. A copy claims first, then
// decides: the claim is a lock on a file named after the main window's class,
// its caption and the display it shows on, taken at once or not at all, and
// held as long as the claim lives (the system lets it go when the process
// ends, however it ends). The file lies in the user's private runtime
// folder, never under TMPDIR, so every copy of one user looks in the same
// place.
#include <QString>

namespace instance {

// The desktop session: "wayland:<name>" when the program shows on Wayland,
// else "x:<host>:<display>" (screen number dropped), else the Wayland
// display; empty when there is none (then the user alone is the key).
QString sessionKey(const QString& platformName, const QString& xDisplay, const QString& waylandDisplay);
// The user's folder for claims: /run/user/<uid> when it is the user's own
// private folder, else /tmp/kovantaselvo-<uid> (made private to the user);
// empty when neither is safe to use, and then no claim is made or found.
QString claimFolder();
// Full path of the claim file for this caption on this process's display.
QString claimFileName(const QString& caption);
// Tests keep their copies apart from each other with a suffix of their own.
void setNameSuffix(const QString& suffix);
// True when a copy with this caption holds its claim (looked at without
// taking it).
bool isRunning(const QString& caption);

class Claim {
 public:
  enum class State {
    Held,        // this copy holds it
    Taken,       // another copy holds it
    Unavailable  // no claim can be made here (no private folder, no file)
  };
  // Tries to claim the caption for this process, once, without waiting.
  explicit Claim(const QString& caption);
  ~Claim();
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }
  // Lets the claim go before the object ends.
  void release();

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
};

}  // namespace instance
