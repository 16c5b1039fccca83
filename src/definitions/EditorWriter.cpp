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
  Run([write = std::move(write)](db::Connection& conn) { return RunEditorWrite(conn, write); }, wait,
      std::move(done));
}

void EditorWriter::Run(Job job, const QList<QWidget*>& wait, std::function<void(const WriteOutcome&)> done) {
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
    QString error;  // the connection could not be opened, or the job threw
  };
  worker_->Run<Result>(
      window_, [job = std::move(job)](db::Connection& conn) { return Result{job(conn), {}}; }, &Result::error,
      [this, done = std::move(done)](const Result& r) {
        if (r.error.isEmpty()) return Finish(r.outcome, done);
        WriteOutcome failed;
        failed.text = ConnectionFailureText(r.error);
        failed.linkLost = true;
        Finish(failed, done);
      });
}

QString ConnectionFailureText(const QString& error) {
  const QString lead = QString::fromUtf8(db::kLinkLostLead);
  return error.startsWith(lead) ? error : lead + error;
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
