#pragma once
// Fixed-width records of the master-data files the server imports, for the
// import tests.
#include "TestSupport.h"

namespace testsupport {

// CARI.DAT (file type 108): one 141-character customer record.
inline QString Cari(const QString& no, const QString& code, const QString& name, const QString& address,
                    const QString& taxOffice, const QString& taxNo, const QString& discount, const QString& level) {
  return u' ' + Pad(no, 6) + Pad(code, 20) + Pad(name, 20) + Pad(address, 60) + Pad(taxOffice, 15) +
         Pad(taxNo, 15) + Pad(discount, 2) + Pad(level, 2);
}

// DOVIZKUR.DAT (file type 110): a currency code and its rate.
inline QString Doviz(const QString& code, const QString& rate) { return Pad(code, 8) + u' ' + Pad(rate, 9); }

// OZELKOD.DAT (file type 138): a special code of a product.
inline QString OzelKod(const QString& stock, const QString& no, const QString& name) {
  return Pad(stock, 20) + u' ' + Pad(no, 4) + u' ' + Pad(name, 20);
}

// KASIYER.DAT (file type 109): one 40-character cashier record.
inline QString Kasiyer(const QString& no, const QString& name, const QString& password, const QString& discount,
                       const QString& mark = "1") {
  return u' ' + Pad(no, 4) + Pad(name, 20) + Pad(password, 6) + Pad(mark, 1) + Pad(discount, 2) + Pad("", 6);
}

// URUN.DAT (file types 107, 1071, 1072): one record in its 63-character form
// (the price may be given in ten characters for the 64-character form).
struct Urun {
  QString nb = "0", plu = "000001", barkod = "8690000000001", ad = "Ürün", fiyat = "000000100",
          dep = "01", birim = "ADET", tart = "H";
  QString line() const {
    return nb + plu.rightJustified(6) + barkod.leftJustified(20) + ad.leftJustified(20) + fiyat +
           dep.rightJustified(2) + birim.leftJustified(4) + tart;
  }
};

}  // namespace testsupport
