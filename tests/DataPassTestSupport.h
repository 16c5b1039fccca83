#pragma once
// Driving the main window's data exchange from a test: a pass runs on the
// data worker, so the test lets the event loop run until its result (and a
// cashier message's outcome) has been handled.
#include "untMain.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace testsupport {

// One pass as the timer starts it; true once it has ended within the time.
inline bool RunDataPass(TfrmMain& w, int timeoutMs = 20000) {
  w.tmrDataTimer();
  return QTest::qWaitFor([&] { return !w.DataPassBusy(); }, timeoutMs);
}

// The longest pause between two ticks of a 5 ms timer on the GUI thread,
// from its start until it is read.
class GuiGapMeter : public QObject {
 public:
  GuiGapMeter() {
    clock_.start();
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      longest_ = std::max(longest_, clock_.restart());
    });
    timer_.start();
  }
  qint64 longestMs() const { return std::max(longest_, clock_.elapsed()); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

}  // namespace testsupport
