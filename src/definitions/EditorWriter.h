#pragma once
// Runs an editor's save or delete (EditorWrite), or the read of its lists
// (ListRead), or a window's own read or save (Run), on a worker with its own
// connection, so the window answers while the server works: the controls
// given wait (disabled) until the outcome is back, the window does not close
// meanwhile (see Busy) and Ctrl+K waits for it; then the focus goes back to
// where it was. The outcome is handed to the window on the GUI thread.
#include "definitions/EditorWrite.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class MainPass;
namespace platform {
class Worker;
}

namespace definitions {

class EditorWriter {
 public:
  explicit EditorWriter(QWidget* window);
  ~EditorWriter();
  EditorWriter(const EditorWriter&) = delete;
  EditorWriter& operator=(const EditorWriter&) = delete;

  // A write or read is running (started, its outcome not yet handled).
  bool Busy() const { return busy_; }
  // Starts the write; `wait` are disabled until done has run. Does nothing
  // while another write runs.
  void Start(EditorWrite write, const QList<QWidget*>& wait, std::function<void(const WriteOutcome&)> done);
  // The same frame for a job of the window's own; an exception it throws,
  // or a connection that could not be opened, is a Failed outcome.
  using Job = std::function<WriteOutcome(db::Connection&)>;
  void Run(Job job, const QList<QWidget*>& wait, std::function<void(const WriteOutcome&)> done);

  // Writes of every editor that are running.
  static int Running();

 private:
  void Finish(const WriteOutcome& outcome, const std::function<void(const WriteOutcome&)>& done);

  QPointer<QWidget> window_;
  std::unique_ptr<platform::Worker> worker_;
  std::unique_ptr<MainPass> pass_;
  QList<QPointer<QWidget>> waiting_;
  QPointer<QWidget> focus_;  // the window's focus when the write started
  bool busy_ = false;
};

// A failure's text with the Turkish lead of a lost connection when the
// connection could not even be opened (the driver's text is English).
QString ConnectionFailureText(const QString& error);

// The Turkish texts of a failed write: a server refusal as SaveErrorText and
// DeleteErrorText say it; a lost link says the server did not answer.
// referencedWhy, when given, explains a delete refused because other rows
// still refer to the row.
QString SaveFailureText(const QString& what, const WriteOutcome& outcome, const QString& field);
QString DeleteFailureText(const QString& what, const WriteOutcome& outcome, const QString& referencedWhy = {});

}  // namespace definitions
