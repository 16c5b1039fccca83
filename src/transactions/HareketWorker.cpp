#include "transactions/HareketWorker.h"

#include "dmMain.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QThread>

namespace transactions {

HareketWorker::HareketWorker(const QString& connStr) : connStr_(connStr) {
  thread_.reset(QThread::create([this] { loop(); }));
  thread_->setObjectName(QStringLiteral("HareketWorker"));
  thread_->start();
}

HareketWorker::~HareketWorker() {
  stop_ = true;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  thread_->wait();
}

std::shared_ptr<HareketWorker> HareketWorker::Shared() {
  static std::weak_ptr<HareketWorker> shared;
  auto worker = shared.lock();
  if (!worker) {
    worker = std::make_shared<HareketWorker>(dmdPrj ? dmdPrj->ConnDB.connectionString() : QString());
    shared = worker;
  }
  return worker;
}

void HareketWorker::loop() {
  // Made, used and closed on this thread only.
  db::Connection conn;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
      if (quit_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(conn);
  }
}

void HareketWorker::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

template <class R>
void HareketWorker::run(QObject* context, std::function<R(db::Connection&)> work, QString R::*error,
                        std::function<void(const R&)> done) {
  post([this, context = QPointer<QObject>(context), work = std::move(work), error,
        done = std::move(done)](db::Connection& conn) mutable {
    R result;
    try {
      if (conn.connectionString().isEmpty()) conn.open(connStr_);  // the first job connects
      result = work(conn);
    } catch (const std::exception& e) {  // the connection could not be opened
      result.*error = QString::fromUtf8(e.what());
    }
    // The application object outlives every worker, so the call is never lost
    // with a worker that ends meanwhile; the context is checked on arrival.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context, done = std::move(done), result = std::move(result)] {
          if (context) done(result);
        },
        Qt::QueuedConnection);
  });
}

void HareketWorker::RunDayPass(const QDate& tarih, bool timerMode, const DayPassSettings& settings,
                               QObject* context, std::function<void(const DayPassResult&)> done) {
  run<DayPassResult>(
      context,
      [this, tarih, timerMode, settings](db::Connection& conn) {
        return CreateHareketFiles(conn, tarih, timerMode, settings, &stop_);
      },
      &DayPassResult::firstError, std::move(done));
}

void HareketWorker::RunZReports(const QDate& ilkTarih, const QDate& sonTarih, const QString& folder,
                                QObject* context, std::function<void(const ZReportResult&)> done) {
  run<ZReportResult>(
      context,
      [this, ilkTarih, sonTarih, folder](db::Connection& conn) {
        return CreateZReportFiles(conn, ilkTarih, sonTarih, folder, &stop_);
      },
      &ZReportResult::error, std::move(done));
}

}  // namespace transactions
