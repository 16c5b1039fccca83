/*
 * Edits the cashier list in memory and writes it back as a whole. FormCreate reads the cashiers on
 * the writer's worker; ListLoaded takes ownership of them in owned_ and mirrors them in entries_
 * and lstKasiyer, whose rows match entries_ index for index. Picking a row copies that cashier
 * into the controls under IsChanging, and each later edit of a control is written straight back
 * into the cashier by UpdateSelectedKasiyer. Saving copies entries_ into records for the worker.
 * cleanState_, one text of every saved field, tells reject whether edits would be lost, while
 * saving_ and loading_ keep the window open and its controls disabled as the worker runs.
 */
#include "definitions/untKasiyer.h"

#include "definitions/EditorChecks.h"
#include "definitions/EditorWriter.h"
#include "definitions/ProgramDosyasiWidgets.h"
#include "dmMain.h"
#include "gui/WidgetHelpers.h"
#include "platform/Prompter.h"
#include "platform/Worker.h"
#include "settings/SettingsStore.h"
#include "untGeneral.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

TfrmKasiyer* frmKasiyer = nullptr;

namespace {

const QString kYeniKasiyerAdi = QStringLiteral("Yeni Kasiyer");

QFont Bold(QFont f) {
  f.setBold(true);
  return f;
}

QPushButton* MakeButton(const QString& caption, QWidget* parent) {
  QPushButton* b = EditorButton(caption, parent);  // skipped by Tab
  b->setFont(Bold(b->font()));
  return b;
}

// Everything a save would write, as one text.
QString KasiyerlerState(const std::vector<TKasiyer*>& entries) {
  QStringList parts;
  for (const TKasiyer* k : entries) {
    QString yetki;
    // One digit per permission in YetkiList order: with three permissions where the first and
    // third are selected, the text is "101".
    for (const auto& y : k->YetkiList()) yetki += y->Selected() ? u'1' : u'0';
    // Fields are joined by one control character and cashiers by another, so a changed field, a
    // reordering or a removed cashier each changes the whole text.
    parts << QStringList{QString::number(k->KasiyerNo()), k->KasiyerAdi(), k->Password(), k->OturumuKodu(),
                         QString::number(k->IndirimOrani()), QString::number(k->Anahtar()),
                         QString::number(k->AnahtarGirisiZorunlu()), QString::number(k->Yetki()), yetki}
                 .join(QChar(0x1F));
  }
  return parts.join(QChar(0x1E));
}

}  // namespace

TfrmKasiyer::TfrmKasiyer(QWidget* parent)
    : QDialog(parent), writer_(std::make_unique<definitions::EditorWriter>(this)) {
  // Known as open from the start, so a timer firing under a box of the
  // creation opens no second editor.
  frmKasiyer = this;
  setObjectName(QStringLiteral("TfrmKasiyer"));
  setWindowTitle(QStringLiteral("Kasiyer Tanımları"));
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  const QFont bold = Bold(f);

  edtKasiyerNo = new QSpinBox(this);
  edtKasiyerNo->setRange(kKasiyerNoMin, kKasiyerNoMax);
  edtKasiyerAdi = new QLineEdit(this);
  edtKasiyerAdi->setMaxLength(kKasiyerAdiMax);
  definitions::FitWholeValue(edtKasiyerAdi, kKasiyerAdiMax);  // a whole name in the widest letters
  edtPassword = new QLineEdit(this);
  edtPassword->setMaxLength(kPasswordMax);
  edtPassword->setEchoMode(QLineEdit::Password);
  edtOturumKodu = new QLineEdit(this);
  edtOturumKodu->setMaxLength(kOturumKoduMax);
  // A longer name, password or code is refused, not cut.
  for (QLineEdit* e : {edtKasiyerAdi, edtPassword, edtOturumKodu}) definitions::RefuseLongPaste(e);
  edtIndirimOrani = new QSpinBox(this);
  edtIndirimOrani->setRange(0, kIndirimOraniMax);
  chkAnahtar = new QCheckBox(QStringLiteral("Anahtar Girişi Zorunlu"), this);
  chkAnahtar->setFont(bold);
  chkYetkili = new QCheckBox(QStringLiteral("Yetkili"), this);
  chkYetkili->setFont(bold);
  rgpYetki = new QGroupBox(QStringLiteral("Yetki"), this);
  rgpYetki->setFont(bold);
  rgpYetkiItems = new QButtonGroup(rgpYetki);
  auto* rgpLayout = new QHBoxLayout(rgpYetki);
  rgpLayout->setContentsMargins(8, 2, 8, 4);
  // The three buttons get ids 0, 1 and 2, one below the key level each stands for; ShowAnahtar and
  // UpdateSelectedKasiyer convert between the two by one.
  const char* items[] = {"X", "R", "Z"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(items[i]), rgpYetki);
    rgpYetkiItems->addButton(r, i);
    rgpLayout->addWidget(r, 1);
  }
  lblInfo = new QLabel(this);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  prgKayit = new QProgressBar(this);
  prgKayit->setFixedWidth(70);
  prgKayit->hide();
  lblInfo->setMinimumHeight(prgKayit->sizeHint().height());  // the row keeps its height
  // The bar appears only if the save still runs when this single-shot timer fires after a second.
  progressDelay_ = new QTimer(this);
  progressDelay_->setSingleShot(true);
  progressDelay_->setInterval(1000);
  connect(progressDelay_, &QTimer::timeout, prgKayit, &QWidget::show);
  lstKasiyer = new QListWidget(this);
  lstKasiyer->setFixedHeight(290);
  lstYetki = new QListWidget(this);
  lstYetki->setFixedWidth(286);
  // A long permission text wraps instead of scrolling sideways.
  lstYetki->setWordWrap(true);
  lstYetki->setTextElideMode(Qt::ElideNone);
  lstYetki->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Adjust lays the items out again when the list is resized, so wrapped texts take the new width.
  lstYetki->setResizeMode(QListView::Adjust);

  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  form->setVerticalSpacing(2);  // the controls and the list fit the client area
  const auto addRow = [&](const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption, this);
    label->setFont(bold);
    label->setBuddy(field);
    form->addRow(label, field);
  };
  addRow(QStringLiteral("Kasiyer No"), edtKasiyerNo);
  addRow(QStringLiteral("Kasiyer Adı"), edtKasiyerAdi);
  addRow(QStringLiteral("Şifre"), edtPassword);
  addRow(QStringLiteral("Oturum Kodu"), edtOturumKodu);
  addRow(QStringLiteral("İndirim Oranı"), edtIndirimOrani);

  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  left->addLayout(form);
  left->addWidget(chkAnahtar);
  left->addWidget(chkYetkili);
  left->addWidget(rgpYetki);
  auto* status = new QHBoxLayout;
  status->addWidget(lblInfo, 1);
  status->addWidget(prgKayit);
  left->addLayout(status);
  left->addStretch(1);
  left->addWidget(lstKasiyer);

  auto* content = new QHBoxLayout;
  content->addLayout(left, 1);
  content->addWidget(lstYetki);

  btnNew = MakeButton(QStringLiteral("&Yeni"), this);
  btnDel = MakeButton(QStringLiteral("&Sil"), this);
  sBitBtn2 = MakeButton(QStringLiteral("K&aydet ve Kasaya Gönder"), this);
  btnCancel = MakeButton(QStringLiteral("Kapat"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnNew);
  buttons->addWidget(btnDel);
  buttons->addWidget(sBitBtn2, 1);
  buttons->addWidget(btnCancel);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(6, 6, 6, 6);
  main->addLayout(content, 1);
  main->addLayout(buttons);

  // Pop-up menus; their short cuts work where the list has the focus.
  const auto addPopup = [](QListWidget* owner, const QString& caption, const QKeySequence& keys) {
    auto* a = new QAction(caption, owner);
    if (!keys.isEmpty()) {
      a->setShortcut(keys);
      // Scoped to the list and its children, so Ctrl+U and Ctrl+T do not fire from the edit
      // fields.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    owner->addAction(a);
    // The list's actions themselves make up its context menu.
    owner->setContextMenuPolicy(Qt::ActionsContextMenu);
    return a;
  };
  mnSe1 = addPopup(lstYetki, QStringLiteral("Tümünü Seç"), QKeySequence(Qt::CTRL | Qt::Key_U));
  SeimiTemizle1 = addPopup(lstYetki, QStringLiteral("Seçimi Temizle"), QKeySequence(Qt::CTRL | Qt::Key_T));
  KasiyerYetkileriniTmneUygula1 =
      addPopup(lstKasiyer, QStringLiteral("Kasiyer Yetkilerini Tümüne Uygula"), QKeySequence());

  setTabOrder(edtKasiyerNo, edtKasiyerAdi);
  setTabOrder(edtKasiyerAdi, edtPassword);
  setTabOrder(edtPassword, edtOturumKodu);
  setTabOrder(edtOturumKodu, edtIndirimOrani);
  setTabOrder(edtIndirimOrani, chkAnahtar);
  setTabOrder(chkAnahtar, chkYetkili);
  // The button group enters the Tab chain through its first button only.
  setTabOrder(chkYetkili, rgpYetkiItems->button(0));
  setTabOrder(rgpYetkiItems->button(0), lstKasiyer);
  setTabOrder(lstKasiyer, lstYetki);

  // The row number is dropped: lstKasiyerClick reads the current row itself through
  // SelectedKasiyer.
  connect(lstKasiyer, &QListWidget::currentRowChanged, this, [this] { lstKasiyerClick(); });
  // Every change of these fields, typed or set in code, goes to UpdateSelectedKasiyer; the ones
  // lstKasiyerClick makes are dropped there because IsChanging is set.
  connect(edtKasiyerNo, &QSpinBox::valueChanged, this, &TfrmKasiyer::edtKasiyerNoChange);
  connect(edtIndirimOrani, &QSpinBox::valueChanged, this, &TfrmKasiyer::edtKasiyerNoChange);
  for (QLineEdit* e : {edtKasiyerAdi, edtPassword, edtOturumKodu})
    connect(e, &QLineEdit::textChanged, this, &TfrmKasiyer::edtKasiyerNoChange);
  // clicked comes from the user or click(), not from setChecked, so showing a cashier does not
  // fire these.
  connect(chkAnahtar, &QCheckBox::clicked, this, &TfrmKasiyer::chkAnahtarClick);
  connect(chkYetkili, &QCheckBox::clicked, this, &TfrmKasiyer::chkAnahtarClick);
  connect(rgpYetkiItems, &QButtonGroup::idClicked, this, &TfrmKasiyer::rgpYetkiClick);
  // itemChanged also fires for changes made in code, which is why lstKasiyerClick and SetAllBoxes
  // block lstYetki's signals while they set boxes.
  connect(lstYetki, &QListWidget::itemChanged, this, &TfrmKasiyer::lstYetkiClickCheck);
  connect(btnNew, &QPushButton::clicked, this, &TfrmKasiyer::btnNewClick);
  connect(btnDel, &QPushButton::clicked, this, &TfrmKasiyer::btnDelClick);
  connect(sBitBtn2, &QPushButton::clicked, this, &TfrmKasiyer::sBitBtn2Click);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmKasiyer::btnCancelClick);
  connect(mnSe1, &QAction::triggered, this, &TfrmKasiyer::mnSe1Click);
  connect(SeimiTemizle1, &QAction::triggered, this, &TfrmKasiyer::SeimiTemizle1Click);
  connect(KasiyerYetkileriniTmneUygula1, &QAction::triggered, this,
          &TfrmKasiyer::KasiyerYetkileriniTmneUygula1Click);

  new EnterAsTab(this);
  // As wide as the whole name needs.
  resize(std::max(566, minimumSizeHint().width()), 572);
  // Runs last, once every control exists, because it writes lblInfo, disables the actions and
  // passes Controls() to the writer.
  FormCreate();
}

TfrmKasiyer::~TfrmKasiyer() {
  // Members are destroyed in reverse order of declaration, so owned_ and the other state declared
  // after writer_ would go first; resetting writer_ here makes it finish while they still exist.
  writer_.reset();  // waits for a running job, which holds no reference to the window's cashiers
  if (frmKasiyer == this) frmKasiyer = nullptr;
}

void TfrmKasiyer::FormCreate() {
  IsChanging = false;
  // The list is read on the worker; the controls wait until it is in.
  loading_ = true;
  lblInfo->setText(QStringLiteral("Lütfen Bekleyiniz Kasiyerler Okunuyor."));
  SetActionsEnabled(false);
  using List = std::vector<std::unique_ptr<TKasiyer>>;
  // The job reads into a fresh list on the worker's connection and touches no member of the
  // window; its result comes back only through the callback.
  writer_->Run(
      [](db::Connection& conn) {
        definitions::WriteOutcome r;
        // The vector of unique_ptr is wrapped in a shared_ptr because std::any holds only copyable
        // values.
        auto list = std::make_shared<List>(LoadKasiyerler(conn, r.text));
        // An empty error text is the only sign of success; on failure whatever LoadKasiyerler
        // returned still travels back with the text.
        r.kind = r.text.isEmpty() ? definitions::WriteOutcome::Written : definitions::WriteOutcome::Failed;
        r.payload = list;
        return r;
      },
      Controls(), [this](const definitions::WriteOutcome& r) {
        // With no payload the window gets an empty list.
        auto list = r.payload.has_value() ? std::any_cast<std::shared_ptr<List>>(r.payload) : nullptr;
        ListLoaded(list ? std::move(*list) : List(), r.kind == definitions::WriteOutcome::Written ? QString() : r.text);
      });
}

void TfrmKasiyer::ListLoaded(std::vector<std::unique_ptr<TKasiyer>> list, const QString& error) {
  // owned_ holds the objects; entries_ holds raw pointers to the same ones, in list order.
  owned_ = std::move(list);
  for (const auto& k : owned_) AddEntry(k.get());
  loadError_ = error;
  // A list read with an error is still shown, but sBitBtn2Click refuses to save it.
  listIncomplete_ = !error.isEmpty();
  loading_ = false;
  lblInfo->clear();
  SetActionsEnabled(true);
  // When the window is already visible the list is shown here; otherwise FormShow shows it once
  // the window appears, so either order of load and show ends in one ShowList.
  if (shown_) ShowList();
}

void TfrmKasiyer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent runs on every show; FormShow runs only on the first.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TfrmKasiyer::FormShow() {
  QString sifreHata;
  // Only the error is used, so a problem with the new cashier password is reported as the window
  // opens, not first at "Yeni".
  YeniKasiyerSifresi(sifreHata);
  if (!sifreHata.isEmpty()) ui::showError(sifreHata);
  if (!loading_) ShowList();
}

void TfrmKasiyer::ShowList() {
  // setCurrentRow emits currentRowChanged, so lstKasiyerClick fills the controls.
  if (lstKasiyer->count() > 0) lstKasiyer->setCurrentRow(0);  // shows it
  // Taken after row 0 is shown, because showing a cashier with no session code fills one in from
  // the settings, and that should not count as an edit.
  cleanState_ = KasiyerlerState(entries_);
  // std::exchange empties loadError_, so the read error is shown once.
  if (!loadError_.isEmpty()) ui::showError(kKasiyerOkunamadi + std::exchange(loadError_, QString()));
}

void TfrmKasiyer::done(int result) {
  // QDialog::reject ends in done, so this also holds after reject has asked about unsaved edits.
  if (saving_ || loading_) return;
  QDialog::done(result);
}

TKasiyer* TfrmKasiyer::SelectedKasiyer() const {
  const int row = lstKasiyer->currentRow();
  // Row -1 (no selection) or a row past entries_ gives nullptr.
  return row >= 0 && row < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(row)] : nullptr;
}

void TfrmKasiyer::AddEntry(TKasiyer* kasiyer) {
  entries_.push_back(kasiyer);
  // Blocked so adding an item starts no lstKasiyerClick; each caller chooses the row to show.
  const QSignalBlocker block(lstKasiyer);
  lstKasiyer->addItem(KasiyerEntryText(*kasiyer));
}

void TfrmKasiyer::ShowAnahtar(int anahtar) {
  // A key level outside X, R and Z shows no choice.
  QAbstractButton* item = rgpYetkiItems->button(anahtar - 1);
  if (item) {
    item->setChecked(true);
    return;
  }
  // An exclusive group does not let its checked button be unchecked, so exclusivity is dropped
  // while the buttons are cleared.
  rgpYetkiItems->setExclusive(false);
  for (QAbstractButton* b : rgpYetkiItems->buttons()) b->setChecked(false);
  rgpYetkiItems->setExclusive(true);
}

void TfrmKasiyer::lstKasiyerClick() {
  // While set, the field changes below do not reach UpdateSelectedKasiyer; without it the first
  // setValue would write the other, still old controls into the newly picked cashier.
  IsChanging = true;
  {
    const QSignalBlocker block(lstYetki);
    lstYetki->clear();
    // shownYetki_ is rebuilt in the order of the items, so lstYetkiClickCheck can map a row to its
    // permission; with no selection both stay empty and the fields keep their previous values.
    shownYetki_.clear();
    if (TKasiyer* k = SelectedKasiyer()) {
      for (const auto& yetki : k->YetkiList()) {
        auto* item = new QListWidgetItem(yetki->Aciklama(), lstYetki);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(yetki->Selected() ? Qt::Checked : Qt::Unchecked);
        shownYetki_.push_back(yetki.get());
      }
      if (k->OturumuKodu().isEmpty()) k->SetOturumuKodu(settings::OturumKodu());
      edtKasiyerNo->setValue(k->KasiyerNo());
      edtKasiyerAdi->setText(k->KasiyerAdi());
      edtPassword->setText(k->Password());
      edtOturumKodu->setText(k->OturumuKodu());
      edtIndirimOrani->setValue(k->IndirimOrani());
      ShowAnahtar(k->Anahtar());
      chkAnahtar->setChecked(k->AnahtarGirisiZorunlu());
      chkYetkili->setChecked(k->Yetki());
    }
  }
  IsChanging = false;
}

void TfrmKasiyer::UpdateSelectedKasiyer() {
  if (IsChanging) return;
  TKasiyer* k = SelectedKasiyer();
  if (!k) return;
  k->SetKasiyerNo(edtKasiyerNo->value());
  k->SetKasiyerAdi(edtKasiyerAdi->text());
  k->SetOturumuKodu(edtOturumKodu->text());
  k->SetPassword(edtPassword->text());
  k->SetIndirimOrani(edtIndirimOrani->value());
  k->SetAnahtarGirisiZorunlu(chkAnahtar->isChecked());
  k->SetYetki(chkYetkili->isChecked());
  // A key level shown as no choice stays until one is picked.
  if (rgpYetkiItems->checkedId() >= 0) k->SetAnahtar(rgpYetkiItems->checkedId() + 1);
  // currentItem exists here, since SelectedKasiyer found a cashier at the current row; its text
  // follows the new number or name.
  lstKasiyer->currentItem()->setText(KasiyerEntryText(*k));
}

void TfrmKasiyer::edtKasiyerNoChange() { UpdateSelectedKasiyer(); }
void TfrmKasiyer::chkAnahtarClick() { UpdateSelectedKasiyer(); }
void TfrmKasiyer::rgpYetkiClick() { UpdateSelectedKasiyer(); }

void TfrmKasiyer::lstYetkiClickCheck(QListWidgetItem* item) {
  // A row outside shownYetki_ has no permission behind it and is ignored.
  const int row = item ? lstYetki->row(item) : -1;
  if (row < 0 || row >= static_cast<int>(shownYetki_.size())) return;
  // The change goes straight into the permission object, not through UpdateSelectedKasiyer.
  shownYetki_[static_cast<size_t>(row)]->SetSelected(item->checkState() == Qt::Checked);
}

int TfrmKasiyer::MaxKasiyerNo() const {
  // 0 for an empty list, so there the first new cashier gets number 1.
  int max = 0;
  for (const TKasiyer* k : entries_) max = std::max(max, k->KasiyerNo());
  return max;
}

void TfrmKasiyer::btnNewClick() {
  ui::guarded([this] {
    // The number stays inside its column.
    const int no = std::min(MaxKasiyerNo() + 1, kKasiyerNoMax);
    QString sifreHata;
    const QString sifre = YeniKasiyerSifresi(sifreHata);
    // A password error stops the creation; nothing is added.
    if (!sifreHata.isEmpty()) {
      ui::showError(sifreHata);
      return;
    }
    const QString oturumKodu = settings::OturumKodu();
    // Granted every permission, whatever the rights table holds for its number.
    auto k = std::make_unique<TKasiyer>(no, kYeniKasiyerAdi, sifre, oturumKodu, 0, kAnahtarZ, false, true);
    k->SelectAllYetki();
    // The raw pointer stays valid after the unique_ptr is moved into owned_.
    AddEntry(k.get());
    owned_.push_back(std::move(k));
    // Not blocked, so the row change runs lstKasiyerClick and the controls show the new cashier.
    lstKasiyer->setCurrentRow(lstKasiyer->count() - 1);  // shows it
  });
}

void TfrmKasiyer::btnDelClick() {
  const int row = lstKasiyer->currentRow();
  if (row < 0 || !ui::askYesNo(QStringLiteral("Seçili Kasiyeri Silmek İstiyor musunuz?"))) return;
  // The controls go on showing the removed cashier; nothing is selected.
  const QSignalBlocker block(lstKasiyer);
  // takeItem gives up the item, so it is deleted here.
  delete lstKasiyer->takeItem(row);
  // The same index leaves entries_, keeping rows and entries aligned; the cashier stays alive in
  // owned_, so shownYetki_ still points at its permissions, and box changes now land on a cashier
  // that is no longer saved.
  entries_.erase(entries_.begin() + row);
  lstKasiyer->setCurrentRow(-1);
  lstKasiyer->clearSelection();
}

void TfrmKasiyer::SetAllBoxes(bool checked) {
  {
    const QSignalBlocker block(lstYetki);
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < lstYetki->count(); ++i) lstYetki->item(i)->setCheckState(state);
  }
  // The boxes' signals were blocked, so the cashier's permissions are set here in one call.
  if (TKasiyer* k = SelectedKasiyer()) checked ? k->SelectAllYetki() : k->DeSelectAllYetki();
}

void TfrmKasiyer::mnSe1Click() { SetAllBoxes(true); }
void TfrmKasiyer::SeimiTemizle1Click() { SetAllBoxes(false); }

void TfrmKasiyer::KasiyerYetkileriniTmneUygula1Click() {
  TKasiyer* from = SelectedKasiyer();
  if (!from || !ui::askYesNo(QStringLiteral("Kasiyerin Yetkilerini Tüm Kasiyerlere Uygulamak İstiyor musunuz?")))
    return;
  for (TKasiyer* k : entries_)
    if (k != from) ApplyYetkiler(*from, *k);
  lblInfo->setText(QStringLiteral("Yetkiler Tüm Kasiyerlere Uygulandı."));
}

void TfrmKasiyer::sBitBtn2Click() {
  // A second trigger while a save runs is ignored.
  if (saving_) return;
  if (listIncomplete_) {
    ui::showError(kEksikListeKaydedilmez);
    return;
  }
  // An emptied number field would save the number it held before.
  if (const QString refused = definitions::FirstNumberError(
          {{edtKasiyerNo, {QStringLiteral("Kasiyer No"), double(kKasiyerNoMin), double(kKasiyerNoMax)}},
           {edtIndirimOrani, {QStringLiteral("İndirim Oranı"), 0, double(kIndirimOraniMax)}}});
      !refused.isEmpty()) {
    ui::showMessage(refused);
    return;
  }
  // Two cashiers with one number would be saved as one.
  if (const QString taken = TakenKasiyerNoText(entries_); !taken.isEmpty()) {
    ui::showMessage(taken);
    return;
  }
  if (!ui::askYesNo(QStringLiteral("Tüm Kasiyerleri Kaydetmek ve Kasaya Göndermek İstiyor musunuz?"))) return;
  ui::guarded([this] { StartSave(); });
}

void TfrmKasiyer::StartSave() {
  // The records are copied before the job starts, so the worker reads only kayitlar and never the
  // cashiers the window keeps editing.
  const std::vector<KasiyerKaydi> kayitlar = KayitlarOf(entries_);
  saving_ = true;
  lblInfo->setText(QStringLiteral("Lütfen Bekleyiniz Kayıt Yapılıyor."));
  SetActionsEnabled(false);
  // At least 1, because a range of 0 to 0 makes a QProgressBar show a busy indicator; 12 cashiers,
  // for example, give 0 to 12.
  prgKayit->setRange(0, std::max<int>(1, static_cast<int>(kayitlar.size())));
  prgKayit->setValue(0);
  progressDelay_->start();
  // The progress comes back to this window while the save runs.
  writer_->Run(
      [bar = QPointer<QProgressBar>(prgKayit), kayitlar](db::Connection& conn) {
        return definitions::OutcomeOf([&](definitions::WriteOutcome&) {
          SaveCashiers(conn, kayitlar, [bar](int written) {
            // Each written count goes to the bar through platform::HandBack instead of being set
            // from the worker.
            platform::HandBack(bar, [bar, written] { bar->setValue(written); });
          });
        });
      },
      Controls(), [this](const definitions::WriteOutcome& r) { SaveFinished(r); });
}

void TfrmKasiyer::SaveFinished(const definitions::WriteOutcome& outcome) {
  // Stopping the timer first means a save that ends within a second never shows the bar.
  progressDelay_->stop();
  prgKayit->hide();
  saving_ = false;
  SetActionsEnabled(true);
  // After a failure the list in memory is untouched, so the user can save again.
  if (outcome.kind == definitions::WriteOutcome::Written) {
    // Only a written save becomes the clean state, so reject still asks after a failure.
    cleanState_ = KasiyerlerState(entries_);
    lblInfo->setText(QStringLiteral("Kasaya Mesaj Gönderildi."));
  } else {
    lblInfo->setText(QStringLiteral("Kayıt Yapılamadı."));
    ui::showError(outcome.text);
  }
}

void TfrmKasiyer::SetActionsEnabled(bool enabled) {
  // QActions are not widgets, so they are switched here rather than through Controls().
  for (QAction* a : {mnSe1, SeimiTemizle1, KasiyerYetkileriniTmneUygula1}) a->setEnabled(enabled);
}

QList<QWidget*> TfrmKasiyer::Controls() const {
  // lblInfo and prgKayit are not listed, so the status text and progress stay live while the rest
  // waits.
  return {edtKasiyerNo, edtKasiyerAdi, edtPassword, edtOturumKodu, edtIndirimOrani, chkAnahtar, chkYetkili,
          rgpYetki,     lstKasiyer,    lstYetki,    btnNew,        btnDel,          sBitBtn2,   btnCancel};
}

// close leads to reject, so the same checks apply as for Escape.
void TfrmKasiyer::btnCancelClick() { close(); }

void TfrmKasiyer::reject() {
  if (saving_ || loading_) return;  // nothing closes under a save or before the list is in
  // MayDiscardChanges is told only whether the current state text differs from cleanState_.
  if (!definitions::MayDiscardChanges(KasiyerlerState(entries_) != cleanState_)) return;
  QDialog::reject();
}
