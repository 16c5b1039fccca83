#pragma once
// The transaction window: writes the transaction files of every register for
// a range of days, and the Z-report files of that range. The work runs on the
// transaction worker; the buttons stay off until it is done, and a close
// asked for meanwhile waits for it.
#include <QDate>
#include <QDialog>
#include <memory>

class MaskedDateEdit;
class QFrame;
class QLabel;
class QPushButton;

namespace transactions {
class HareketWorker;
struct DayPassResult;
struct ZReportResult;
}  // namespace transactions

class TfrmHareket : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmHareket(QWidget* parent = nullptr);
  ~TfrmHareket() override;

  // True while days or Z reports are being written.
  bool Busy() const { return busy_; }

  QFrame* pnlGunSonu = nullptr;
  QLabel* lblGunSonuTitle = nullptr;
  QLabel* lblGunSonuIlkTarih = nullptr;
  MaskedDateEdit* edtGunSonuIlkTarih = nullptr;
  QLabel* lblGunSonuSonTarih = nullptr;
  MaskedDateEdit* edtGunSonuSonTarih = nullptr;
  QPushButton* btnGunSonuOk = nullptr;
  QPushButton* btnGunSonuClose = nullptr;
  QPushButton* sBitBtn1 = nullptr;
  QLabel* lblInfo = nullptr;

 signals:
  // The work started by a button has ended (tests wait for it).
  void WorkFinished();

 public slots:
  void btnGunSonuOkClick();
  void btnGunSonuCloseClick();
  void sBitBtn1Click();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateHr(const QDate& tarih);
  void CreateHrDone(const transactions::DayPassResult& result);
  void ZReportsDone(const transactions::ZReportResult& result);
  void SetBusy(bool busy);
  // Both dates hold a date; else the error is shown and false returned.
  bool DatesValid();
  // The status line, whole: the window grows downwards when the text needs
  // more lines than it has room for.
  void SetStatus(const QString& text);

  std::shared_ptr<transactions::HareketWorker> worker_;
  QDate gun_;  // the day being written
  bool busy_ = false;
  bool closePending_ = false;
};

extern TfrmHareket* frmHareket;
