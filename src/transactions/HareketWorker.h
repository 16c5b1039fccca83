#pragma once
// The thread on which the transaction and Z-report files are written, with a
// database connection of its own, so the windows keep answering meanwhile.
// Jobs run one after the other, never side by side: the timer's pass and the
// window's never write the same file at once. Results come back on the GUI
// thread, to a callback that runs only while its context object lives.
#include "platform/Worker.h"
#include "transactions/DayPass.h"
#include "transactions/ZReports.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;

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
  platform::Worker worker_;
};

}  // namespace transactions
