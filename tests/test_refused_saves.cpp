// A save the editors refuse, or the server refuses, leaves what the user
// typed in the fields and the window's unsaved-changes state as they were:
// the box names what to correct and the user saves again. The register and
// credit-type editors and every list page of the program-file editor; a new
// row with a number another row holds, a refusal of the server, a refused
// delete. The user types with the focus in the field, and the window is made
// active again when the box closes, as on a desktop.
#include "EditorFixture.h"
#include "EditorWrites.h"
#include "FieldTyping.h"
#include "TestSupport.h"
#include "definitions/EditorChecks.h"
#include "definitions/untKasaTanim.h"
#include "definitions/untPosKrediTanim.h"
#include "definitions/untProgramDosyasi.h"
#include "dmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct RefusedSaves : EditorDatabaseTest {
  db::Connection& conn() { return c(); }
};

// An open editor, whichever window it is.
struct Editor {
  std::unique_ptr<QDialog> window;
  QWidget* page = nullptr;  // the page whose fields are typed into
  QPushButton* btnNew = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnDel = nullptr;
  std::function<bool()> unsaved;
};

template <class W>
Editor OpenDefinition() {
  auto w = std::make_unique<W>();
  ShowAndWait(w.get());
  Editor e{nullptr, w->sTabSheet2, w->btnNew, w->btnSaveProg, w->btnDel, nullptr};
  W* d = w.get();
  e.unsaved = [d] { return d->HasUnsavedChanges(); };
  e.window = std::move(w);
  return e;
}

Editor OpenProgramPage(QWidget* TfrmProgramDosyasi::*tab) {
  auto w = std::make_unique<TfrmProgramDosyasi>();
  ShowAndWait(w.get());
  w->pgGenel->setCurrentWidget((*w).*tab);
  Editor e{nullptr, (*w).*tab, w->btnNew, w->btnSaveProg, w->btnDel, nullptr};
  TfrmProgramDosyasi* p = w.get();
  e.unsaved = [p] { return p->HasUnsavedChanges(); };
  e.window = std::move(w);
  return e;
}

// Typing as a user does: the field has the focus and takes the keys.
void Type(QWidget* field, const QString& text) {
  field->setFocus();
  TypeInto(field, text);
}
void Choose(QComboBox* field, int index) {
  field->setFocus();
  field->setCurrentIndex(index);
}

// The box of the outcome closes: the window manager makes the editor the
// active window again, and the window gives the focus back.
void BoxClosed(QWidget* window) {
  QWidget box;
  box.show();
  QApplication::setActiveWindow(&box);
  box.hide();
  QApplication::setActiveWindow(window);
}

template <class W>
std::function<void(QDialog&)> On(std::function<void(W&)> type) {
  return [type](QDialog& d) { type(static_cast<W&>(d)); };
}

// Every field of the page as shown.
std::string Shown(const QWidget* page) {
  return definitions::FieldsState(page).split(QChar(0x1F)).join(QStringLiteral(" | ")).toStdString();
}

const QString kRows = QString::fromUtf8(
    "INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE) VALUES (1, 1, 'R1'), (2, 2, 'R2');"
    "INSERT INTO TBL_KREDI_TIP (ID, KREDINO, BKMNO, BANKAADI) VALUES (1, 5, 46, 'Akbank T.A.Ş.'), (2, 6, 100, 'Adabank A.Ş.');") +
                      QString::fromUtf8(kProgramFileRows);

// Every table the editors write, as one text.
const char* const kEverything =
    "SELECT (SELECT string_agg(CASHREGISTERNO || REGISTERCODE, ',' ORDER BY SERVERCASHREGISTERID) FROM SERVER_CASHREGISTER)"
    " || ';' || (SELECT string_agg(KREDINO || ':' || BKMNO, ',' ORDER BY ID) FROM TBL_KREDI_TIP)"
    " || ';' || (SELECT string_agg(Tus_No || Info, ',' ORDER BY ID) FROM POS_KREDI)"
    " || ';' || (SELECT string_agg(Dep_No || Ad || Oran, ',' ORDER BY ID) FROM POS_VERGI)"
    " || ';' || (SELECT string_agg(Grup_Sira || Grup_Adi, ',' ORDER BY ID) FROM POS_ETIKET_GRUP)"
    " || ';' || (SELECT string_agg(Tus_No || Barkod || GRUP_ID, ',' ORDER BY Tus_No) FROM POS_ETIKET)"
    " || ';' || (SELECT string_agg(Tip || Bayrak || Kod || Miktar, ',' ORDER BY Bayrak) FROM POS_TERAZI)"
    " || ';' || (SELECT string_agg(Tip || ':' || Satir || ':' || X1, ',' ORDER BY Tip) FROM POS_KOORDINAT)"
    " || ';' || (SELECT string_agg(Firma_No || Firma || KREDINO, ',' ORDER BY ID) FROM POS_YEMEK_CEKI_KARTI_FIRMALARI)";

struct RefusedCase {
  const char* what;
  std::function<Editor()> open;
  bool fromNew;                        // "Yeni" first; else the first row shown
  std::function<void(QDialog&)> type;  // what the user types
  const char* refuse;                  // the table whose writes the server refuses meanwhile; none
  const char* box;                     // the one box the save (or delete) shows
  bool del = false;                    // "Sil" (the delete asked and answered yes), not "Kaydet"
};

std::vector<RefusedCase> Cases() {
  using P = TfrmProgramDosyasi;
  using K = TfrmKasaTanim;
  using C = TfrmPosKrediTanim;
  auto kasa = [] { return OpenDefinition<K>(); };
  auto kredi = [] { return OpenDefinition<C>(); };
  auto page = [](QWidget* P::*tab) { return [tab] { return OpenProgramPage(tab); }; };
  return {
      // A new row with a number another row holds.
      {"new register", kasa, true, On<K>([](K& w) { Type(w.edtSeriNo, "R3"); Type(w.edtKasaNo, "2"); }), nullptr,
       "BU KASA NUMARASI KULLANILMIS"},
      {"new credit type", kredi, true, On<C>([](C& w) { Choose(w.cbxBkmNo, 5); Type(w.edtKrediNo, "6"); }), nullptr,
       "BU KREDI NUMARASI KULLANILMIS"},
      {"new credit key", page(&P::tbsKredi), true,
       On<P>([](P& w) { Type(w.edtKrediTusNo, "2"); Type(w.edtKrediTusAciklama, "C"); }), nullptr,
       "Tuş numarası kullanılıyor."},
      {"new VAT department", page(&P::tbsDepartman), true,
       On<P>([](P& w) { Type(w.edtDeptOran, "8,50"); Type(w.edtDeptAd, "D3"); Type(w.edtDeptNo, "2"); }), nullptr,
       "Departman numarası kullanılıyor."},
      {"new label group", page(&P::tbsGrup), true,
       On<P>([](P& w) { Type(w.edtGrupSiraNo, "2"); Type(w.edtGrupAdi, "G3"); }), nullptr,
       "Sıra numarası kullanılıyor."},
      {"new labelled key", page(&P::tbsEtiket), true,
       On<P>([](P& w) { Choose(w.cbxGrup, 1); Type(w.edtTusNo, "2"); Type(w.edtBarkod, "333"); }), nullptr,
       "Tuş numarası kullanılıyor."},
      {"new scale format", page(&P::tbsTerazi), true,
       On<P>([](P& w) { Type(w.edtKod, "6"); Type(w.edtMiktar, "4"); Type(w.edtBayrak, "21"); }), nullptr,
       "Barkod Başlangıç Değeri kullanılıyor."},
      {"new coordinates", page(&P::tbsFatura), true,
       On<P>([](P& w) { Type(w.edtSatir, "20"); Type(w.edtX2, "7"); Choose(w.cbxBelgeTipi, 1); }), nullptr,
       "Belge Tipi kullanılıyor."},
      {"new meal-voucher firm", page(&P::tbsYemek), true,
       On<P>([](P& w) { Type(w.edtFirma, "F3"); Type(w.edtFisNotu1, "not"); Type(w.edtFirmaNo, "2"); }), nullptr,
       "Firma numarası kullanılıyor."},
      // A shown row changed, and refused by the server.
      {"register's serial taken", kasa, false, On<K>([](K& w) { Type(w.edtKasaNo, "7"); Type(w.edtSeriNo, "R2"); }),
       nullptr, "BU SERI NUMARASI KULLANILMIS"},
      {"credit type's bank taken", kredi, false,
       On<C>([](C& w) { Type(w.edtKrediNo, "9"); Choose(w.cbxBkmNo, w.cbxBkmNo->findText("Adabank A.Ş.")); }), nullptr,
       "BU BANKAYA KREDI NO DAHA ONCE TANIMLANMIS"},
      {"credit key refused", page(&P::tbsKredi), false,
       On<P>([](P& w) { Type(w.edtKrediTusNo, "9"); Type(w.edtKrediTusAciklama, "YENI"); }), "POS_KREDI",
       "Kredili Tuşlar kaydedilemedi, sunucu kabul etmedi:\nreddedildi"},
      {"VAT department refused", page(&P::tbsDepartman), false,
       On<P>([](P& w) { Type(w.edtDeptAd, "YENI"); Type(w.edtDeptOran, "1,25"); }), "POS_VERGI",
       "KDV Departmanları kaydedilemedi, sunucu kabul etmedi:\nreddedildi"},
      {"label group refused", page(&P::tbsGrup), false, On<P>([](P& w) { Type(w.edtGrupAdi, "YENI"); }),
       "POS_ETIKET_GRUP", "Etiket Grupları kaydedilemedi, sunucu kabul etmedi:\nreddedildi"},
      {"labelled key refused", page(&P::tbsEtiket), false,
       On<P>([](P& w) { Choose(w.cbxGrup, 1); Type(w.edtBarkod, "999"); }), "POS_ETIKET",
       "Etiketli Tuşlar kaydedilemedi, sunucu kabul etmedi:\nreddedildi"},
      {"scale format refused", page(&P::tbsTerazi), false,
       On<P>([](P& w) { Type(w.edtKod, "7"); Type(w.edtMiktar, "3"); }), "POS_TERAZI",
       "Terazi Bayrakları kaydedilemedi, sunucu kabul etmedi:\nreddedildi"},
      {"coordinates refused", page(&P::tbsFatura), false,
       On<P>([](P& w) { Type(w.edtY3, "4"); Type(w.edtSatir, "30"); }), "POS_KOORDINAT",
       "Fatura Koordinatları kaydedilemedi, sunucu kabul etmedi:\nreddedildi"},
      {"meal-voucher firm refused", page(&P::tbsYemek), false,
       On<P>([](P& w) { Type(w.edtFisNotu2, "not"); Type(w.edtFirma, "YENI"); }), "POS_YEMEK_CEKI_KARTI_FIRMALARI",
       "Yemek Çeki kaydedilemedi, sunucu kabul etmedi:\nreddedildi"},
      // A delete the server refuses, of a row whose fields were changed.
      {"register's delete refused", kasa, false, On<K>([](K& w) { Type(w.edtSeriNo, "R9"); }), "SERVER_CASHREGISTER",
       "Hata :Kasa Tanımları silinemedi, sunucu kabul etmedi:\nreddedildi", true},
      {"credit key's delete refused", page(&P::tbsKredi), false, On<P>([](P& w) { Type(w.edtKrediTusAciklama, "YENI"); }),
       "POS_KREDI", "Hata :Kredili Tuşlar silinemedi, sunucu kabul etmedi:\nreddedildi", true},
  };
}

}  // namespace

TEST_F(RefusedSaves, ARefusedSaveOrDeleteKeepsWhatWasTypedAndItsUnsavedStateOnEveryEditor) {
  conn().exec(kRows);
  const QStringList before = Rows(conn(), kEverything);
  for (const RefusedCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    Editor e = c.open();
    QApplication::setActiveWindow(e.window.get());
    if (c.fromNew) Press(e.btnNew);
    c.type(*e.window);
    const std::string typed = Shown(e.page);
    ASSERT_TRUE(e.unsaved());
    if (c.refuse) RefuseStatements(conn(), c.refuse, c.del ? "DELETE" : "INSERT OR UPDATE");
    prompter.answers = {true};
    Press(c.del ? e.btnDel : e.btnSave);
    BoxClosed(e.window.get());
    if (c.refuse) AllowStatements(conn(), c.refuse);
    EXPECT_EQ(prompter.messages, QStringList({QString::fromUtf8(c.box)}));
    prompter.messages.clear();
    prompter.questions.clear();
    prompter.answers.clear();
    EXPECT_EQ(Shown(e.page), typed);
    EXPECT_TRUE(e.unsaved());
    EXPECT_EQ(Rows(conn(), kEverything), before);
    // Escape still asks before the typing is dropped.
    e.window->reject();
    EXPECT_EQ(prompter.questions, QStringList({"Değişiklikler kaydedilmedi. Çıkılsın mı?"}));
    prompter.questions.clear();
    EXPECT_TRUE(e.window->isVisible());
  }
}
