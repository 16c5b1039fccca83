/*
 * Hands the day pass and the Z report pass to one named background worker built with the program's
 * connection string. Each job receives the worker's connection and stop flag, and the run is told
 * which result field holds its error text.
 */
#include "transactions/HareketWorker.h"

#include "dmMain.h"
#include "platform/Database.h"

namespace transactions {

HareketWorker::HareketWorker(const QString& connStr) : worker_(QStringLiteral("HareketWorker"), connStr) {}

HareketWorker::~HareketWorker() = default;

std::shared_ptr<HareketWorker> HareketWorker::Shared() {
  static std::weak_ptr<HareketWorker> shared;
  auto worker = shared.lock();
  // One worker is shared while any caller holds it; once all let go, the next call makes a new
  // one, with an empty connection string when dmdPrj is null.
  if (!worker) {
    worker = std::make_shared<HareketWorker>(dmdPrj ? dmdPrj->ConnDB.connectionString() : QString());
    shared = worker;
  }
  return worker;
}

void HareketWorker::RunDayPass(const QDate& tarih, bool timerMode, const DayPassSettings& settings,
                               QObject* context, std::function<void(const DayPassResult&)> done) {
  worker_.Run<DayPassResult>(
      context,
      [stop = worker_.stopFlag(), tarih, timerMode, settings](db::Connection& conn) {
        return CreateHareketFiles(conn, tarih, timerMode, settings, stop);
      },
      &DayPassResult::firstError, std::move(done));
}

void HareketWorker::RunZReports(const QDate& ilkTarih, const QDate& sonTarih, const QString& folder,
                                QObject* context, std::function<void(const ZReportResult&)> done) {
  worker_.Run<ZReportResult>(
      context,
      [stop = worker_.stopFlag(), ilkTarih, sonTarih, folder](db::Connection& conn) {
        return CreateZReportFiles(conn, ilkTarih, sonTarih, folder, stop);
      },
      &ZReportResult::error, std::move(done));
}

}  // namespace transactions
