#pragma once
// A thread with a database connection of its own, on which jobs run one
// after the other, never side by side. A job's result is handed back to the
// GUI thread, to a callback that runs only while its context object lives,
// so the windows keep answering while the server works. Every background
// pass (the transaction files, the data exchange) runs on one of these.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

class QThread;

namespace db {
class Connection;
}

namespace platform {

// Runs fn on the GUI thread, later (calls of one thread arrive in the order
// made). Safe to call from any thread.
void PostToGuiThread(std::function<void()> fn);

// Runs fn on the GUI thread, later, while context lives (nothing runs when
// it has gone meanwhile). The guarded pointer is passed through as it is: a
// raw one, taken on another thread, may name a window freed before it is
// guarded again.
template <class T>
void HandBack(QPointer<T> context, std::function<void()> fn) {
  PostToGuiThread([context = std::move(context), fn = std::move(fn)] {
    if (context) fn();
  });
}
template <class T>
void HandBack(T* context, std::function<void()> fn) = delete;

class Worker {
 public:
  // connStr: opened by the first job; a link lost since is opened again by
  // the next statement (db::Connection::ensureOpen).
  Worker(const QString& name, const QString& connStr);
  // Asks the running job to stop (see stopFlag), drops the waiting ones and
  // waits for the thread.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Set once the worker is being ended: long jobs check it between steps.
  const std::atomic<bool>* stopFlag() const { return &stop_; }

  // Runs job on the thread after the jobs handed over before it, for work
  // that needs no database connection and hands back its own result.
  void Post(std::function<void()> job) {
    post([job = std::move(job)](db::Connection&) { job(); });
  }

  // Runs work on the thread and hands its result to done on the GUI thread.
  // An error escaping work (or the connection's opening) goes into the
  // result's error text.
  template <class R>
  void Run(QObject* context, std::function<R(db::Connection&)> work, QString R::*error,
           std::function<void(const R&)> done) {
    post([this, context = QPointer<QObject>(context), work = std::move(work), error,
          done = std::move(done)](db::Connection& conn) mutable {
      auto result = std::make_shared<R>();
      try {
        connect(conn);
        *result = work(conn);
      } catch (const std::exception& e) {
        (*result).*error = QString::fromUtf8(e.what());
      }
      HandBack(context, [done = std::move(done), result] { done(*result); });
    });
  }

  // Runs work on the thread after the jobs before it, for a caller on
  // another worker that waits for it itself: the future is ready once work
  // ran (what it threw, the connection's opening too, comes out of get()); a
  // job dropped because the worker ends gives a broken promise. A worker
  // made without a connection string opens no connection.
  std::future<void> Start(std::function<void(db::Connection&)> work);

 private:
  using Job = std::function<void(db::Connection&)>;
  void post(Job job);
  void loop();
  void connect(db::Connection& conn) const;

  const QString connStr_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool quit_ = false;
  std::atomic<bool> stop_{false};
  std::unique_ptr<QThread> thread_;
};

}  // namespace platform
