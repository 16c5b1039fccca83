#pragma once
// Shared by the cashier tests and the bench: the save as it was first built
// (one SP_KASIYER_INSERT call per cashier, each numbering the whole rights
// table), the final cashier tables in a form two saves can be compared by,
// and a capture of Qt's warnings.
#include "TestSupport.h"
#include "definitions/KasiyerModel.h"

#include <QMutex>
#include <QStringList>
#include <vector>

namespace testsupport {

// The save of one cashier per call, every call numbering the rights anew.
inline void SaveCashiersOneCallEach(db::Connection& c, const std::vector<KasiyerKaydi>& kayitlar) {
  c.begin();
  try {
    c.exec("DELETE FROM POS_KASIYERYETKI");
    c.exec("DELETE FROM POS_KASIYEROTURUM");
    c.exec("DELETE FROM POS_KASIYER");
    for (const KasiyerKaydi& k : kayitlar)
      c.callProc("SP_KASIYER_INSERT",
                 {{"@KASIYERNO", k.kasiyerNo}, {"@KASIYERADI", k.kasiyerAdi}, {"@KASIYERSIFRESI", k.sifre},
                  {"@INDIRIMORANI", k.indirimOrani}, {"@ANAHTAR", k.anahtar}, {"@ANAHTARZORUNLU", k.anahtarZorunlu},
                  {"@OTURUMKODU", k.oturumKodu}, {"@YETKILI", k.yetkili}, {"@YETKIKODS", k.yetkiKods}});
    c.commit();
  } catch (...) {
    c.rollback();
    throw;
  }
  c.callProc("SP_SET_KASA_MESSAGE", {{"@CODE", 9}});
}

// The three cashier tables as lines, rows in the order they were written,
// with what differs from one save to the next made comparable: the record
// time as its distance from the save's first one, the derived password as
// whether it verifies the password, the check value as the input record
// (index into kayitlar, in the record time it was written with) it was made
// from.
inline QStringList CashierTables(db::Connection& c, const std::vector<KasiyerKaydi>& kayitlar) {
  QStringList out;
  const QString since = "(Kayit_Tarihi - (SELECT min(Kayit_Tarihi) FROM POS_KASIYER))::text";
  const db::ResultSet kasiyer = c.query(
      "SELECT Kasiyer_No, Ad, Sifre, " + since + ", SERVERCOMPANYID, Anahtar, AnahtarGirisZorunlu, "
      "Kasiyer_Resim IS NULL, MaksIndOran, Yonetici, OturumKodu, Yetki_Grup_No, Yetkili, "
      "crypt(Sifre, Hpwd) = Hpwd, ID FROM POS_KASIYER ORDER BY ID");
  for (const auto& r : kasiyer.rows) {
    QStringList line;
    for (int i = 0; i < 14; ++i) line << (r[i].isNull() ? QStringLiteral("<NULL>") : r[i].toString());
    int madeFrom = -1;
    for (size_t i = 0; i < kayitlar.size(); ++i) {
      const KasiyerKaydi& k = kayitlar[i];
      if (k.kasiyerNo != r[0].toInt()) continue;
      const db::ResultSet check = c.query(
          "SELECT FN_HCHECK(?::text, left(?, 40), ?, K.Kayit_Tarihi, left(?, 10), replace(?, ',', '-')) = K.HCheck "
          "FROM POS_KASIYER K WHERE K.ID = ?",
          {k.kasiyerNo, k.kasiyerAdi, k.yetkili ? "1" : "0", k.sifre, k.yetkiKods, r[14]});
      if (check.rows[0][0].toBool()) madeFrom = static_cast<int>(i);
    }
    out << "KASIYER|" + line.join('|') + "|check of " + QString::number(madeFrom);
  }
  for (const QString& row : Rows(c, "SELECT Yetki_ID, Kasiyer_No, Yetki_Kodu, " + since +
                                        ", SERVERCOMPANYID FROM POS_KASIYERYETKI ORDER BY ID"))
    out << "YETKI|" + row;
  for (const QString& row :
       Rows(c, "SELECT Kasiyer_No, Kasa_No, " + since + ", SERVERCOMPANYID FROM POS_KASIYEROTURUM ORDER BY Id"))
    out << "OTURUM|" + row;
  return out;
}

// Collects the texts of Qt's warnings (from any thread) while it lives.
class WarningCapture {
 public:
  WarningCapture() {
    QMutexLocker lock(&mutex());
    texts().clear();
    previous_ = qInstallMessageHandler(&WarningCapture::handle);
  }
  ~WarningCapture() { qInstallMessageHandler(previous_); }
  QStringList warnings() const {
    QMutexLocker lock(&mutex());
    return texts();
  }

 private:
  static QMutex& mutex() {
    static QMutex m;
    return m;
  }
  static QStringList& texts() {
    static QStringList t;
    return t;
  }
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    QMutexLocker lock(&mutex());
    texts() << text;
  }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace testsupport
