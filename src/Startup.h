#pragma once
// The program block's decisions: one copy per desktop, the settings-only
// start, the database connection (or the settings window when it fails),
// then the main window and the message loop.
#include <QString>
#include <functional>

class TfrmSettings;

struct StartupHooks {
  // Shows the settings window modally (default: exec()).
  std::function<void(TfrmSettings&)> showSettings;
  // Runs the message loop while the main window is open (default: exec()).
  std::function<int()> runLoop;
};

// Returns the process's exit code (0; a settings save ends the process
// itself with 1).
int RunProgramBlock(const StartupHooks& hooks = {});

// First thing at start: the program holds the database password and the
// e-invoice service's secrets, so no core file of it is ever written (soft
// and hard limit 0) and it is not dumpable (no other process of the user
// may attach to it or read its memory). True when both took.
bool DisableCoreDumps();

// Before the GUI library starts: when XDG_RUNTIME_DIR is not set (a bare X
// server, Xvfb), a private runtime folder (mode 0700, owned by this user) in
// the temporary folder is made and named there, so the library has one and
// does not warn on every start. Returns the folder used (empty: none made).
QString EnsureRuntimeFolder();
