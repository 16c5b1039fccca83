// The window, its first page (receipt header and register messages), the
// button dispatch and the sending page. The list pages are in
// ProgramDosyasiPages.cpp and the files it names.
#include "definitions/untProgramDosyasi.h"

#include "definitions/EditorWriter.h"
#include "definitions/ProgramDosyasiRules.h"
#include "definitions/ProgramDosyasiWidgets.h"
#include "dmMain.h"
#include "gui/WidgetHelpers.h"
#include "platform/Prompter.h"
#include "untGeneral.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace programdosyasi;

// Cleared by the destructor only while it still points at the window being destroyed.
TfrmProgramDosyasi* frmProgramDosyasi = nullptr;

// Builds every page, records each page's freshly built fields as its clean state, wires the
// buttons and shortcuts, then calls FormCreate; the settings themselves are read only when the
// window is first shown.
TfrmProgramDosyasi::TfrmProgramDosyasi(QWidget* parent)
    : QDialog(parent), writer_(std::make_unique<definitions::EditorWriter>(this)) {
  setWindowTitle(QStringLiteral("Program Dosyası Ayarları"));
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  resize(751, 418);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  pgGenel = new QTabWidget(this);
  pgGenel->setFocusPolicy(Qt::NoFocus);
  // Every page's tab in sight.
  pgGenel->setUsesScrollButtons(false);
  pgGenel->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 5px; }"));
  tbsBaslik = BuildBaslikPage();
  tbsKredi = BuildKrediPage();
  tbsDepartman = BuildDepartmanPage();
  tbsGrup = BuildGrupPage();
  tbsEtiket = BuildEtiketPage();
  tbsTerazi = BuildTeraziPage();
  tbsFatura = BuildFaturaPage();
  tbsYemek = BuildYemekPage();
  tbsKasa = BuildKasaPage();
  // The tabs are added in this order, so Ctrl+Tab and Ctrl+Page Down step through the pages in
  // this sequence and the sending page is last.
  const std::pair<QWidget*, const char*> pages[] = {
      {tbsBaslik, "Fiş Başlıkları"},       {tbsKredi, "Kredili Tuşlar"},
      {tbsDepartman, "KDV Departmanları"}, {tbsGrup, "Etiket Grupları"},
      {tbsEtiket, "Etiketli Tuşlar"},      {tbsTerazi, "Terazi Bayrakları"},
      {tbsFatura, "Fatura Koordinatları"}, {tbsYemek, "Yemek Çeki"},
      {tbsKasa, "Kasaya Gönderim"}};
  for (const auto& [page, caption] : pages) pgGenel->addTab(page, QString::fromUtf8(caption));
  root->addWidget(pgGenel, 1);
  // The snapshot is taken before any data arrives, so the empty, just built pages count as
  // unchanged until the user edits them.
  for (int i = 0; i < pgGenel->count(); ++i) MarkClean(pgGenel->widget(i));

  auto* sPanel1 = new QWidget(this);
  auto* buttons = new QHBoxLayout(sPanel1);
  buttons->setContentsMargins(6, 4, 6, 6);
  btnCancel = EditorButton(QStringLiteral("Kapat"), sPanel1, false);
  btnNew = EditorButton(QStringLiteral("&Yeni"), sPanel1, false);
  btnDel = EditorButton(QStringLiteral("&Sil"), sPanel1, false);
  btnSaveProg = EditorButton(QStringLiteral("&Kaydet"), sPanel1, false);
  buttons->addWidget(btnCancel);
  buttons->addStretch();
  for (QPushButton* b : {btnNew, btnDel, btnSaveProg}) buttons->addWidget(b);
  root->addWidget(sPanel1);

  Wire(btnCancel, this, &TfrmProgramDosyasi::btnCancelClick);
  Wire(btnNew, this, &TfrmProgramDosyasi::btnNewClick);
  Wire(btnDel, this, &TfrmProgramDosyasi::btnDelClick);
  Wire(btnSaveProg, this, &TfrmProgramDosyasi::btnSaveProgClick);

  // Every field shows its whole value: the window grows where it must.
  resize(std::max(751, sizeHint().width()), std::max(418, sizeHint().height()));

  // Pages from the keyboard, whichever field has the focus: Ctrl+Tab and
  // Ctrl+Page Down to the next, with Shift or Page Up to the previous.
  const auto turn = [this](int step) {
    // Adding count before the modulo keeps the index non-negative: with nine pages, going back
    // from page 0 gives (0 - 1 + 9) % 9 = 8, the sending page, and going forward from 8 gives (8 +
    // 1 + 9) % 9 = 0.
    pgGenel->setCurrentIndex((pgGenel->currentIndex() + step + pgGenel->count()) % pgGenel->count());
    FocusFirstField(pgGenel->currentWidget());
  };
  // Each QShortcut is parented to the window, so it is deleted with it and fires whichever child
  // has the focus.
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [turn] { turn(1); });
  for (const QKeySequence& keys :
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
        QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [turn] { turn(-1); });

  // Fills rowRules_ with each list's key columns and compared columns before any read or save can
  // start.
  SetRowRules();
  enterAsTab_ = new EnterAsTab(this);
  // The barcode field's Enter looks the product up, then moves on.
  EnterAsTab::LeaveEnterTo(edtBarkod);
  // The filter is installed on the barcode field only; eventFilter passes every other object
  // through.
  edtBarkod->installEventFilter(this);
  // FormCreate leaves IsFirstRun set, so the first showEvent starts the read.
  FormCreate();
}

TfrmProgramDosyasi::~TfrmProgramDosyasi() {
  // Resetting the writer in the destructor body runs before the QDialog base destructor deletes
  // the child widgets, so the writer, built with this window, goes while the pages and buttons it
  // was handed still exist.
  writer_.reset();
  if (frmProgramDosyasi == this) frmProgramDosyasi = nullptr;
}

void TfrmProgramDosyasi::FormCreate() {
  // IsFirstRun stays true until a read succeeds, so a failed read is tried again the next time the
  // window is shown.
  IsFirstRun = true;
  pgGenel->setCurrentWidget(tbsBaslik);
}

void TfrmProgramDosyasi::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The base class runs first, so the window is already shown when the read starts.
  ui::guarded([this] { FormShow(); });
}

void TfrmProgramDosyasi::FormShow() {
  // A show while the writer is busy starts no second read; after a successful read no later show
  // reads again.
  if (!IsFirstRun || Saving()) return;
  LoadProgramSettings();
}

bool TfrmProgramDosyasi::eventFilter(QObject* watched, QEvent* event) {
  // Returning false hands every other event, and every key but Enter, on to normal processing.
  if (watched != edtBarkod || !EnterAsTab::IsEnter(event)) return false;
  // The focus moves on before the lookup runs, and returning true keeps the Enter from reaching
  // the field itself.
  enterAsTab_->MoveOn(edtBarkod);
  ui::guarded([this] { edtBarkodKeyDown(); });
  return true;
}

void TfrmProgramDosyasi::FocusFirstField(QWidget* page) {
  // Walks the focus chain onward from the page and takes the first widget inside the page that
  // EnterAsTab accepts as a Tab stop; the walk also ends on a null link or when the chain returns
  // to the page, leaving the focus where it was.
  for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
    if (page->isAncestorOf(w) && EnterAsTab::TakesTab(w)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
}

void TfrmProgramDosyasi::btnCancelClick() { close(); }

QString TfrmProgramDosyasi::PageCaption(const QWidget* page) const {
  // indexOf takes a non-const pointer; the const_cast only meets that signature, nothing is
  // changed.
  return pgGenel->tabText(pgGenel->indexOf(const_cast<QWidget*>(page)));
}

void TfrmProgramDosyasi::MarkClean(const QWidget* page) {
  // The sending page is never recorded, so its register ticks never count as unsaved changes.
  if (page != tbsKasa) cleanStates_.insert(page, definitions::FieldsState(page));
}

bool TfrmProgramDosyasi::HasUnsavedChanges() const {
  // The ticks of the sending page are no settings.
  for (auto it = cleanStates_.cbegin(); it != cleanStates_.cend(); ++it)
    if (definitions::FieldsState(it.key()) != it.value()) return true;
  // Compares each recorded page's current FieldsState with the snapshot from its last load, New or
  // successful save; one page that differs is enough.
  return false;
}

bool TfrmProgramDosyasi::Saving() const { return writer_->Busy(); }

void TfrmProgramDosyasi::done(int result) {
  // Covers accept and any other programmatic close as well as reject.
  if (Saving()) return;  // nothing closes under a save
  QDialog::done(result);
}

// Escape, "Kapat" and the close box all come here.
void TfrmProgramDosyasi::reject() {
  // While a save or read runs, Escape, Kapat and the close box do nothing and ask nothing.
  if (Saving()) return;
  // MayDiscardChanges gets only whether some page differs; a false answer keeps the window open.
  if (!definitions::MayDiscardChanges(HasUnsavedChanges())) return;
  QDialog::reject();
}

void TfrmProgramDosyasi::LoadProgramSettings() {
  // The header, every list and the registers, read on the worker in one go;
  // the limit as its exact decimal text, not through a float.
  const QString header = QStringLiteral("SP_POS_PROGRAM_LIST");
  // The list procedures are appended in LoadedGrids order, so the results come back as header at
  // 0, grid i at 1 + i and the registers last; ShowProgramSettings reads them by exactly these
  // positions.
  const QVector<ListGrid*> grids = LoadedGrids();
  QStringList lists{header};
  for (ListGrid* grid : grids) lists << listProcs_.value(grid);
  lists << QStringLiteral("SP_KASA_LIST");
  writer_->Start(definitions::ListRead(lists, {header}), {pgGenel, btnCancel, btnNew, btnDel, btnSaveProg},
                 [this, grids](const definitions::WriteOutcome& r) {
                   // On any outcome but Written nothing is shown and read_ and IsFirstRun keep
                   // their values, so saves and sends stay refused and the next show reads again.
                   if (r.kind != definitions::WriteOutcome::Written) {
                     ui::showError(kAyarlarOkunamadi + r.text);
                     return;
                   }
                   ShowProgramSettings(r.lists);
                   IsFirstRun = false;
                   // Set only after everything read is on screen, so SettingsRead never passes
                   // over half-filled pages.
                   read_ = true;
                 });
}

QVector<ListGrid*> TfrmProgramDosyasi::LoadedGrids() const {
  // Seven grids; this order fixes both the order of the procedures read and the index each result
  // set is taken from.
  return {grdKrediTus, grdDept, grdGrup, grdEtiket, grdTerazi, grdKoordinat, grdYemek};
}

bool TfrmProgramDosyasi::SettingsRead() const {
  // Checked by Dispatch for Delete and Save and by the sending paths; New does not need it.
  if (!read_) ui::showError(kOkunmayanKaydedilmez);
  return read_;
}

void TfrmProgramDosyasi::ShowProgramSettings(const QVector<db::ResultSet>& lists) {
  // With seven grids the result sets are lists[0] the header, lists[1] to lists[7] the grids and
  // lists[8] the registers.
  ShowHeader(lists[0]);

  const QVector<ListGrid*> grids = LoadedGrids();
  // The group choice is filled before the labelled keys show, so the first
  // key finds its group.
  FillLabelGroupCombo(lists[1 + grids.indexOf(grdGrup)]);
  // followFields is false: each list starts on its first row instead of looking for a row named by
  // fields that are still empty.
  for (int i = 0; i < grids.size(); ++i) ShowList(grids[i], lists[1 + i], false);
  // With seven grids this is lists[8], the SP_KASA_LIST result.
  FillKasaList(lists[1 + grids.size()]);
  // The controls were waiting when the window opened: the focus goes to the first.
  if (!focusWidget()) focusNextChild();
}

void TfrmProgramDosyasi::ShowHeader(const db::ResultSet& rs) {
  // Kept whole, so a later header save can check the stored row against what was shown.
  header_ = rs;
  // An empty result set gives a null QVariant for every column, and its toString() is empty, so
  // the text fields are cleared.
  auto value = [&rs](const QString& column) { return rs.isEmpty() ? QVariant() : rs.value(0, column); };
  edtLimit->setText(LimitDisplay(value(QStringLiteral("Limit"))));
  // Columns LOGO_1 to LOGO_8 go to edtBaslik[0] to edtBaslik[7].
  for (int i = 0; i < 8; ++i) edtBaslik[i]->setText(value(QStringLiteral("LOGO_%1").arg(i + 1)).toString());
  edtVD->setText(value(QStringLiteral("VDaire")).toString());
  edtVN->setText(value(QStringLiteral("VNo")).toString());
  edtMN->setText(value(QStringLiteral("Mersis_No")).toString());
  edtWeb->setText(value(QStringLiteral("Resmi_Web_Site")).toString());
  QLineEdit* const mesajlar[] = {edtKM1, edtKM2, edtUM1, edtUM2, edtKK1, edtKK2};
  for (int i = 0; i < 6; ++i) mesajlar[i]->setText(value(QStringLiteral("Mesaj_%1").arg(i + 1)).toString());
  // Marked after filling, so the header as read counts as unchanged.
  MarkClean(tbsBaslik);
}

// ---- receipt header -------------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildBaslikPage() {
  // The header lines, the limit and the tax details in one column; the
  // register display's three messages beside them; the web site, the longest
  // field, on the last row under both: narrow enough for a 1024-pixel screen
  // while every field shows its whole value.
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  int row = 0;
  // row is captured by reference: each call puts the label in column 0 and the field in column 1,
  // left-aligned so it keeps its own width, then moves to the next row.
  auto addRow = [&](const QString& caption, QWidget* field, int columnSpan = 1) {
    auto* label = new QLabel(caption, page);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1, 1, columnSpan, Qt::AlignLeft);
    ++row;
  };
  for (int i = 0; i < 8; ++i) {
    edtBaslik[i] = TextField(page, 40);
    addRow(QStringLiteral("Fiş Başlığı - %1").arg(i + 1), edtBaslik[i]);
  }
  // 14 digits, 4 decimals, their thousands dots, the comma and a sign.
  edtLimit = DecimalField(page, 24);
  addRow(QStringLiteral("Fiş Limiti"), edtLimit);
  edtVD = TextField(page, 30);
  // The tax and Mersis numbers are free text: whole in the widest letters too.
  addRow(QStringLiteral("Vergi D."), edtVD);
  edtVN = TextField(page, 15);
  addRow(QStringLiteral("Vergi No"), edtVN);
  edtMN = TextField(page, 16);
  addRow(QStringLiteral("Mersis No"), edtMN);
  // Taken before the web row: eight header lines, the limit and three tax fields fill rows 0 to
  // 11, so the message column spans those 12 rows and the web field on row 12 spans columns 1 and
  // 2 under both.
  const int messageRows = row;
  edtWeb = TextField(page, 50);
  addRow(QStringLiteral("Web Sitesi"), edtWeb, 2);

  auto* messages = new QVBoxLayout;
  auto messageGroup = [&](const QString& caption, QLineEdit*& line1, QLineEdit*& line2) {
    auto* box = new QGroupBox(caption, page);
    auto* form = new QFormLayout(box);
    form->setContentsMargins(6, 2, 6, 4);
    line1 = TextField(box, 20);
    line2 = TextField(box, 20);
    form->addRow(QStringLiteral("Satır - 1"), line1);
    form->addRow(QStringLiteral("Satır - 2"), line2);
    messages->addWidget(box);
  };
  messageGroup(QStringLiteral("Karşılama Mesajı"), edtKM1, edtKM2);
  messageGroup(QStringLiteral("Uğurlama Mesajı"), edtUM1, edtUM2);
  messageGroup(QStringLiteral("Kasa Kapalı Mesajı"), edtKK1, edtKK2);
  messages->addStretch();
  grid->addLayout(messages, 0, 2, messageRows, 1);
  // Column 3 holds nothing and takes all spare width; the stretch on the row after the last keeps
  // the rows at the top.
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(row, 1);
  return page;
}

void TfrmProgramDosyasi::BaslikNew() {
  // New proposes a limit of 900 and empties the header and tax fields; the six register messages
  // keep their current text.
  edtLimit->setText(LimitDisplay(900.0));
  for (QLineEdit* e : edtBaslik) e->clear();
  for (QLineEdit* e : {edtVD, edtVN, edtMN, edtWeb}) e->clear();
  // Dispatch records the clean state after this returns, so the proposal itself counts as
  // unchanged.
  edtBaslik[0]->setFocus();
}

// The header page's fields with the parameters they are saved as.
static QVector<definitions::SentField> BaslikFields() {
  // Each entry pairs a caption with its parameter name; BaslikSave hands the list to
  // FieldOfServerError so a server refusal can name the field.
  QVector<definitions::SentField> fields{{QStringLiteral("Fiş Limiti"), QStringLiteral("@Limit"), true}};
  for (int i = 1; i <= 8; ++i)
    fields.append({QStringLiteral("Fiş Başlığı - %1").arg(i), QStringLiteral("@LOGO_%1").arg(i)});
  fields.append({QStringLiteral("Vergi D."), QStringLiteral("@VDaire")});
  fields.append({QStringLiteral("Vergi No"), QStringLiteral("@VNo")});
  fields.append({QStringLiteral("Mersis No"), QStringLiteral("@Mersis_No")});
  fields.append({QStringLiteral("Web Sitesi"), QStringLiteral("@Resmi_Web_Site")});
  const char* const groups[] = {"Karşılama Mesajı", "Uğurlama Mesajı", "Kasa Kapalı Mesajı"};
  // i / 2 picks the group and i % 2 + 1 the line: i = 3 gives "Uğurlama Mesajı Satır - 2" for
  // @Mesaj_4.
  for (int i = 0; i < 6; ++i)
    fields.append({QStringLiteral("%1 Satır - %2").arg(QString::fromUtf8(groups[i / 2])).arg(i % 2 + 1),
                   QStringLiteral("@Mesaj_%1").arg(i + 1)});
  return fields;
}

void TfrmProgramDosyasi::BaslikSave() {
  // The limit goes as exact decimal text, read as every number field is;
  // a value refused is said before the question.
  definitions::RequireNumbers({{edtLimit, LimitRule()}});
  if (!ui::askYesNo(QStringLiteral("Fiş Başlıklarını Kaydetmek İstiyor musunuz?"))) return;
  // The text RequireNumbers just accepted becomes the @Limit value here.
  const auto limit = LimitParameter(edtLimit->text());
  db::Params params{{QStringLiteral("@Limit"), *limit}};
  for (int i = 0; i < 6; ++i) params.append({QStringLiteral("@LOGO_%1").arg(i + 1), edtBaslik[i]->text()});
  params.append({QStringLiteral("@VDaire"), edtVD->text()});
  params.append({QStringLiteral("@VNo"), edtVN->text()});
  params.append({QStringLiteral("@LOGO_7"), edtBaslik[6]->text()});
  params.append({QStringLiteral("@LOGO_8"), edtBaslik[7]->text()});
  params.append({QStringLiteral("@Mersis_No"), edtMN->text()});
  params.append({QStringLiteral("@Resmi_Web_Site"), edtWeb->text()});
  const QLineEdit* const mesajlar[] = {edtKM1, edtKM2, edtUM1, edtUM2, edtKK1, edtKK2};
  for (int i = 0; i < 6; ++i) params.append({QStringLiteral("@Mesaj_%1").arg(i + 1), mesajlar[i]->text()});
  // Written only where the stored header is still as shown; read again
  // afterwards, the limit as its exact text.
  const QString list = QStringLiteral("SP_POS_PROGRAM_LIST");
  // The columns of header_ that make up the row as shown, every one of which a save reads back.
  QStringList shownColumns{QStringLiteral("Limit"), QStringLiteral("VDaire"), QStringLiteral("VNo"),
                           QStringLiteral("Mersis_No"), QStringLiteral("Resmi_Web_Site")};
  for (int i = 1; i <= 8; ++i) shownColumns << QStringLiteral("LOGO_%1").arg(i);
  for (int i = 1; i <= 6; ++i) shownColumns << QStringLiteral("Mesaj_%1").arg(i);
  definitions::EditorWrite write{list, definitions::ShownRowOf(header_, {}, {}, shownColumns), {},
                                 QStringLiteral("SP_POS_PROGRAM_INSERT"), params, {list}, {list}};
  // What was sent counts as saved once the worker says so.
  const QString sent = definitions::FieldsState(tbsBaslik);
  writer_->Start(std::move(write), {pgGenel, btnCancel, btnNew, btnDel, btnSaveProg},
                 [this, params, sent](const definitions::WriteOutcome& r) {
                   using definitions::WriteOutcome;
                   // On RowChanged the stored header replaces the edits on screen (ShowHeader also
                   // marks the page clean) and nothing is written.
                   if (r.kind == WriteOutcome::RowChanged) {
                     if (!r.lists.isEmpty()) ShowHeader(r.lists.first());
                     ui::showError(definitions::kRowChangedText);
                     return;
                   }
                   if (r.kind == WriteOutcome::Written) {
                     // header_ takes the row read back, which the next save is checked against.
                     if (!r.lists.isEmpty()) header_ = r.lists.first();
                     cleanStates_.insert(tbsBaslik, sent);
                     return ui::showMessage(QStringLiteral("Kayıt Yapıldı."));
                   }
                   // Any other outcome shows an error naming the page and, when FieldOfServerError
                   // can match the server's text to a parameter, the field.
                   ui::showError(definitions::SaveFailureText(
                       PageCaption(tbsBaslik), r, definitions::FieldOfServerError(r.text, params, BaslikFields())));
                 });
}

void TfrmProgramDosyasi::Call(const QString& proc, const db::Params& params,
                              std::function<void(const definitions::WriteOutcome&)> done) {
  // No list name, no shown row and no lists read afterwards: the call is checked against no row
  // and refreshes nothing.
  writer_->Start({QString(), std::nullopt, {}, proc, params, {}, {}}, {pgGenel, btnCancel, btnNew, btnDel, btnSaveProg},
                 std::move(done));
}

// Delete on the header page only shows this message.
void TfrmProgramDosyasi::BaslikDel() { ui::showMessage(QStringLiteral("Fiş Başlık Bilgileri Silinemez.!")); }

// ---- the three buttons ----------------------------------------------------

QVector<TfrmProgramDosyasi::PageActions> TfrmProgramDosyasi::Pages() const {
  using T = TfrmProgramDosyasi;
  // The sending page has no entry, so New, Delete and Save do nothing while it is showing.
  return {{tbsBaslik, &T::BaslikNew, &T::BaslikDel, &T::BaslikSave},
          {tbsKredi, &T::KrediNew, &T::KrediDel, &T::KrediSave},
          {tbsDepartman, &T::DeptNew, &T::DeptDel, &T::DeptSave},
          {tbsGrup, &T::GrupNew, &T::GrupDel, &T::GrupSave},
          {tbsEtiket, &T::EtiketNew, &T::EtiketDel, &T::EtiketSave},
          {tbsTerazi, &T::TeraziNew, &T::TeraziDel, &T::TeraziSave},
          {tbsFatura, &T::KoordinatNew, &T::KoordinatDel, &T::KoordinatSave},
          {tbsYemek, &T::YemekNew, &T::YemekDel, &T::YemekSave}};
}

// Runs the action of the page showing; the sending page has none.
void TfrmProgramDosyasi::Dispatch(Action PageActions::*which) {
  // New runs even before a successful read; Delete and Save stop at the message SettingsRead
  // shows.
  if (which != &PageActions::onNew && !SettingsRead()) return;
  for (const PageActions& p : Pages())
    if (pgGenel->currentWidget() == p.page) {
      (this->*(p.*which))();
      // What New proposes is no edit of the user's.
      if (which == &PageActions::onNew) MarkClean(p.page);
      return;
    }
}

void TfrmProgramDosyasi::btnNewClick() { Dispatch(&PageActions::onNew); }
void TfrmProgramDosyasi::btnDelClick() { Dispatch(&PageActions::onDel); }
void TfrmProgramDosyasi::btnSaveProgClick() { Dispatch(&PageActions::onSave); }

// ---- sending to the registers ----------------------------------------------

QWidget* TfrmProgramDosyasi::BuildKasaPage() {
  auto* page = new QWidget;
  auto* columns = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Kasalar"), page));
  lstKasa = new QListWidget(page);
  left->addWidget(lstKasa, 1);
  auto* ticks = new QHBoxLayout;
  btnAllSelected = EditorButton(QStringLiteral("Tümünü Seç"), page, true);
  sBitBtn5 = EditorButton(QStringLiteral("Seçimi Kaldır"), page, true);
  ticks->addWidget(btnAllSelected);
  ticks->addWidget(sBitBtn5);
  left->addLayout(ticks);
  columns->addLayout(left, 1);
  sBitBtn1 = EditorButton(QStringLiteral("&POS AYARLARINI KASAYA GÖNDER\n\nETİKETLİ TUŞLAR\nTERAZİ BAYRAKLARI\n"
                                   "FATURA KOORDİNATLARI\nKASA KARŞILAMA MESAJLARI"),
                    page, false);
  sBitBtn2 = EditorButton(QStringLiteral("&TÜM PROGRAM AYARLARINI KASAYA GÖNDER\n(Z RAPORU ALINMALIDIR)\n\n"
                                   "FİŞ BAŞLIKLARI\nKREDİLİ TUŞLAR\nKDV DEPARTMANLARI\nETİKETLİ TUŞLAR\n"
                                   "TERAZİ BAYRAKLARI\nFATURA KOORDİNATLARI\nKASA KARŞILAMA MESAJLARI"),
                    page, false);
  // Both send buttons expand and share the page's width equally with the register column (stretch
  // 1 each).
  for (QPushButton* b : {sBitBtn1, sBitBtn2}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    columns->addWidget(b, 1);
  }
  Wire(btnAllSelected, this, &TfrmProgramDosyasi::btnAllSelectedClick);
  Wire(sBitBtn5, this, &TfrmProgramDosyasi::sBitBtn5Click);
  Wire(sBitBtn1, this, &TfrmProgramDosyasi::sBitBtn1Click);
  Wire(sBitBtn2, this, &TfrmProgramDosyasi::sBitBtn2Click);
  return page;
}

void TfrmProgramDosyasi::FillKasaList(const db::ResultSet& rs) {
  // The list's signals stay blocked while it is cleared and refilled.
  const QSignalBlocker block(lstKasa);
  lstKasa->clear();
  // Items and kasalar_ are cleared and appended together, so item i and kasalar_[i] describe the
  // same register.
  kasalar_.clear();
  for (int r = 0; r < rs.size(); ++r) {
    auto kasa = std::make_unique<TPosKasa>(rs.value(r, QStringLiteral("SERVERCASHREGISTERID")).toInt(),
                                           rs.value(r, QStringLiteral("CASHREGISTERNO")).toInt());
    auto* item = new QListWidgetItem(QString::number(kasa->CASHREGISTERNO()) + QStringLiteral(" Nolu Kasa"));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    // Every register starts ticked; each refill ticks them all again.
    item->setCheckState(Qt::Checked);
    lstKasa->addItem(item);
    kasalar_.push_back(std::move(kasa));
  }
}

const TPosKasa* TfrmProgramDosyasi::Kasa(int index) const {
  // Any index outside kasalar_ gives nullptr.
  return index >= 0 && index < static_cast<int>(kasalar_.size()) ? kasalar_[index].get() : nullptr;
}

static void tickAll(QListWidget* list, Qt::CheckState state) {
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(state);
}

void TfrmProgramDosyasi::btnAllSelectedClick() { tickAll(lstKasa, Qt::Checked); }
void TfrmProgramDosyasi::sBitBtn5Click() { tickAll(lstKasa, Qt::Unchecked); }

void TfrmProgramDosyasi::SendToTicked(int code, const QString& doneText) {
  if (!SettingsRead()) return;
  QVector<int> ids;
  for (int i = 0; i < lstKasa->count(); ++i)
    if (lstKasa->item(i)->checkState() == Qt::Checked) ids << Kasa(i)->SERVERCASHREGISTERID();
  // With nothing ticked, only the message appears and nothing is queued.
  if (ids.isEmpty()) {
    ui::showMessage(QStringLiteral("Lütfen Kasa Seçiniz.!"));
    return;
  }
  Queue(code, KasaIdListesi(ids), doneText);
}

void TfrmProgramDosyasi::Queue(int code, const QString& ids, const QString& doneText) {
  // Checked here as well because sBitBtn3Click reaches Queue without SendToTicked.
  if (!SettingsRead()) return;
  db::Params params{{QStringLiteral("@CODE"), code}};
  // With empty ids the register parameter is left out altogether.
  if (!ids.isEmpty()) params.append({QStringLiteral("@SERVERCASHREGISTERIDS"), ids});
  Call(QStringLiteral("SP_SET_KASA_MESSAGE"), params, [this, doneText](const definitions::WriteOutcome& r) {
    if (r.kind == definitions::WriteOutcome::Written) return ui::showMessage(doneText);
    // linkLost tells a server that did not answer from one that refused the call.
    ui::showError(r.linkLost ? QStringLiteral("Kasaya gönderilemedi, sunucu yanıt vermedi:\n") + r.text
                             : QStringLiteral("Kasaya gönderilemedi, sunucu kabul etmedi:\n") + r.text);
  });
}

// Both send buttons go through SendToTicked and differ only in the code and the confirmation text.
void TfrmProgramDosyasi::sBitBtn1Click() { SendToTicked(5, QStringLiteral("POS AYARLARI KASAYA GÖNDERİLDİ")); }

void TfrmProgramDosyasi::sBitBtn2Click() {
  SendToTicked(6, QStringLiteral("TÜM PROGRAM AYARLARI KASAYA GÖNDERİLDİ"));
}

// Goes straight to Queue, so the read check in Queue is the only one; the code sent is 282.
void TfrmProgramDosyasi::sBitBtn3Click() {
  // No register list: every register gets it, whatever is ticked.
  Queue(282, QString(), QStringLiteral("YEMEK ÇEKLERİ KASAYA GÖNDERİLDİ"));
}
