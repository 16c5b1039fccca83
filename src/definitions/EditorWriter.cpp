#include "definitions/EditorWriter.h"

#include "definitions/EditorChecks.h"
#include "dmMain.h"
#include "platform/Worker.h"
#include "untMain.h"

namespace definitions {

namespace {
int running = 0;  // GUI thread only
}

int EditorWriter::Running() { return running; }

EditorWriter::EditorWriter(QWidget* window) : window_(window) {}

EditorWriter::~EditorWriter() {
  worker_.reset();  // waits for a running write, which holds nothing of the window
  if (busy_) --running;
}

void EditorWriter::Start(EditorWrite write, const QList<QWidget*>& wait,
                         std::function<void(const WriteOutcome&)> done) {
  if (busy_) return;
  if (!worker_)
    worker_ = std::make_unique<platform::Worker>(QStringLiteral("EditorKayit"), dmdPrj->ConnDB.connectionString());
  busy_ = true;
  ++running;
  pass_ = std::make_unique<MainPass>();
  // Disabling the controls takes the focus away; it goes back to the same
  // field afterwards, so the window, made active again when the outcome's box
  // closes, does not hand it to the first control of its page (a list, which
  // would then make its first row current and fill the fields from it).
  QWidget* focus = window_ ? window_->focusWidget() : nullptr;
  focus_ = focus && window_->isAncestorOf(focus) ? focus : nullptr;
  waiting_.clear();
  for (QWidget* w : wait)
    if (w && w->isEnabled()) {
      w->setEnabled(false);
      waiting_ << w;
    }
  struct Result {
    WriteOutcome outcome;
    QString error;  // the connection could not be opened
  };
  worker_->Run<Result>(
      window_, [write = std::move(write)](db::Connection& conn) { return Result{RunEditorWrite(conn, write), {}}; },
      &Result::error, [this, done = std::move(done)](const Result& r) {
        if (r.error.isEmpty()) return Finish(r.outcome, done);
        // No connection to write on: the server did not answer.
        WriteOutcome failed;
        failed.text = r.error;
        failed.linkLost = true;
        Finish(failed, done);
      });
}

void EditorWriter::Finish(const WriteOutcome& outcome, const std::function<void(const WriteOutcome&)>& done) {
  for (const QPointer<QWidget>& w : waiting_)
    if (w) w->setEnabled(true);
  waiting_.clear();
  if (focus_ && focus_->isEnabled() && focus_->isVisible() && window_ && !window_->focusWidget())
    focus_->setFocus(Qt::OtherFocusReason);
  focus_.clear();
  busy_ = false;
  done(outcome);
  --running;
  pass_.reset();  // after the box: the main window closes only now
}

QString SaveFailureText(const QString& what, const WriteOutcome& outcome, const QString& field) {
  if (outcome.linkLost) return QStringLiteral("%1 kaydedilemedi, sunucu yanıt vermedi:\n%2").arg(what, outcome.text);
  return SaveErrorText(what, outcome.text, field);
}

QString DeleteFailureText(const QString& what, const WriteOutcome& outcome, const QString& referencedWhy) {
  if (outcome.linkLost) return QStringLiteral("Hata :%1 silinemedi, sunucu yanıt vermedi:\n%2").arg(what, outcome.text);
  if (!referencedWhy.isEmpty() && outcome.text.contains(QLatin1String("foreign key")))
    return QStringLiteral("Hata :") + referencedWhy;
  return DeleteErrorText(what, outcome.text);
}

}  // namespace definitions
