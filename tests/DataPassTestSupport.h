#pragma once
// Driving the main window's data exchange from a test: a pass runs on the
// data worker, so the test lets the event loop run until its result (and a
// cashier message's outcome) has been handled.
#include "untMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace testsupport {

// One pass as the timer starts it; true once it has ended within the time.
inline bool RunDataPass(TfrmMain& w, int timeoutMs = 20000) {
  w.tmrDataTimer();
  return QTest::qWaitFor([&] { return !w.DataPassBusy(); }, timeoutMs);
}

// A 5 ms timer on the GUI thread: how often it ticked (the event loop's
// turns) and the longest pause between two ticks, from its start until read.
class GuiGapMeter : public QObject {
 public:
  GuiGapMeter() {
    clock_.start();
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      ++ticks_;
      longest_ = std::max(longest_, clock_.restart());
    });
    timer_.start();
  }
  qint64 longestMs() const { return std::max(longest_, clock_.elapsed()); }
  qint64 ticks() const { return ticks_; }
  // Lets the event loop run until the timer ticked `turns` more times; false
  // when it did not within a minute (the GUI thread is held).
  bool waitForTurns(qint64 turns) {
    const qint64 until = ticks_ + turns;
    return QTest::qWaitFor([&] { return ticks_ >= until; }, 60000);
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
  qint64 ticks_ = 0;
};

// Lets the event loop run until the events pending now, and what they set
// off, have been handled: `rounds` times, a marker posted behind them (at the
// low priority of a widget's repaint request) is waited for. Counts turns of
// the loop, not time, so a busy machine cannot cut it short.
inline void LetPendingEventsRun(int rounds = 4) {
  struct Marker : QObject {
    bool arrived = false;
    bool event(QEvent* e) override {
      if (e->type() != QEvent::User) return QObject::event(e);
      arrived = true;
      return true;
    }
  };
  for (int i = 0; i < rounds; ++i) {
    Marker marker;
    QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
    (void)QTest::qWaitFor([&] { return marker.arrived; }, 60000);
  }
}

}  // namespace testsupport
