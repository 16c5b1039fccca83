#pragma once
// The thread on which the transaction and Z-report files are written, with a
// database connection of its own, so the windows keep answering meanwhile.
// Jobs run one after the other, never side by side: the timer's pass and the
// window's never write the same file at once. Results come back on the GUI
// thread, to a callback that runs only while its context object lives.
#include "transactions/DayPass.h"
#include "transactions/ZReports.h"

#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThread;

namespace transactions {

class HareketWorker {
 public:
  explicit HareketWorker(const QString& connStr);
  // Asks the running job to stop before its next file, drops the waiting
  // ones and waits for the thread; no file is left half-written.
  ~HareketWorker();
  HareketWorker(const HareketWorker&) = delete;
  HareketWorker& operator=(const HareketWorker&) = delete;

  // The program's worker, on the shared connection's connection string: made
  // on first use, shared by its users, ended when the last one lets go.
  static std::shared_ptr<HareketWorker> Shared();

  void RunDayPass(const QDate& tarih, bool timerMode, const DayPassSettings& settings, QObject* context,
                  std::function<void(const DayPassResult&)> done);
  void RunZReports(const QDate& ilkTarih, const QDate& sonTarih, const QString& folder, QObject* context,
                   std::function<void(const ZReportResult&)> done);

 private:
  using Job = std::function<void(db::Connection&)>;
  void post(Job job);
  void loop();
  // Runs work on the thread (an error goes into the result's error text) and
  // hands the result to done on the GUI thread.
  template <class R>
  void run(QObject* context, std::function<R(db::Connection&)> work, QString R::*error,
           std::function<void(const R&)> done);

  const QString connStr_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool quit_ = false;
  std::atomic<bool> stop_{false};
  std::unique_ptr<QThread> thread_;
};

}  // namespace transactions
