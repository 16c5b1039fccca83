#pragma once
// The program block's decisions: one copy per desktop, the settings-only
// start, the database connection (or the settings window when it fails),
// then the main window and the message loop.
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
