#pragma once
// One running copy per user and desktop session. A copy claims first, then
// decides: the claim is a lock on a file named after the main window's class,
// its caption and the display it shows on, taken at once or not at all, and
// held as long as the claim lives (the system lets it go when the process
// ends, however it ends). Claim files lie only in folders this user alone
// controls: the user's private runtime folder (else a private folder of the
// user's under /tmp, never under TMPDIR, so every copy of one user looks in
// the same place), and the program's own folder beside its settings file.
// A folder someone else made or may write is never used: where no folder is
// fit, no claim can be made, and the copy is told so.
#include <QString>
#include <QStringList>

namespace instance {

// The desktop session: "wayland:<name>" when the program shows on Wayland,
// else "x:<host>:<display>" (screen number dropped), else the Wayland
// display; empty when there is none (then the user alone is the key).
QString sessionKey(const QString& platformName, const QString& xDisplay, const QString& waylandDisplay);
// The user's folder for claims: <runtime root>/<uid> when it is the user's
// own private folder, else <shared root>/kovantaselvo-<uid> (made when
// missing) when it is a real folder of this user, mode 0700; empty when
// neither is, and a text per folder refused is added to why.
QString claimFolder(QStringList* why = nullptr);
// The program's folder (where its settings file lies), also used for claims
// when it is a real folder of this user that no one else may write.
void setProgramFolder(const QString& folder);
// Full path of the claim file for this caption on this process's display in
// claimFolder(); empty when there is none.
QString claimFileName(const QString& caption);
// Tests keep their copies apart from each other with a suffix of their own.
void setNameSuffix(const QString& suffix);
// Tests put the runtime root ("/run/user") and the shared root ("/tmp")
// elsewhere; empty strings give the usual ones back.
void setClaimRoots(const QString& runtimeRoot, const QString& sharedRoot);
// True when a copy with this caption holds its claim (looked at without
// taking it).
bool isRunning(const QString& caption);

class Claim {
 public:
  enum class State {
    Held,        // this copy holds it
    Taken,       // another copy holds it
    Unavailable  // no claim can be made here (no folder fit for it)
  };
  // Tries to claim the caption for this process, once, without waiting: in
  // every folder fit for claims, and held only when held in all of them.
  explicit Claim(const QString& caption);
  ~Claim();
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }
  // Why no claim could be made (Unavailable): a Turkish text per folder.
  const QStringList& problems() const { return problems_; }
  // Lets the claim go before the object ends.
  void release();

 private:
  QList<int> fds_;
  State state_ = State::Unavailable;
  QStringList problems_;
};

}  // namespace instance
