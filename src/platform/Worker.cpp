#include "platform/Worker.h"

#include "platform/Database.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

void PostToGuiThread(std::function<void()> fn) {
  // Posted to the application object, which outlives every worker, so the
  // call is never lost with a worker that ends meanwhile. Calls of one
  // thread arrive in the order made.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

Worker::Worker(const QString& name, const QString& connStr) : connStr_(connStr) {
  thread_.reset(QThread::create([this] { loop(); }));
  thread_->setObjectName(name);
  thread_->start();
}

Worker::~Worker() {
  stop_ = true;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  thread_->wait();
}

void Worker::connect(db::Connection& conn) const {
  if (conn.connectionString().isEmpty()) conn.open(connStr_);
}

void Worker::loop() {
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

std::future<void> Worker::Start(std::function<void(db::Connection&)> work) {
  auto task = std::make_shared<std::packaged_task<void(db::Connection&)>>(
      [this, work = std::move(work)](db::Connection& conn) {
        if (!connStr_.isEmpty()) connect(conn);
        work(conn);
      });
  std::future<void> done = task->get_future();
  post([task](db::Connection& conn) { (*task)(conn); });
  return done;
}

void Worker::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

}  // namespace platform
