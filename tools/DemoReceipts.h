#pragma once
// Sample receipts as the registers store them, for the demo and the bench:
// for every register numbered 1 to `registers`, `receipts` receipts on `day`,
// each of five sale lines, a 10 % document discount and a cash payment. With
// `variety` every 20th is a return, every 25th cancelled, every 7th paid by
// card and every 10th carries a customer card; each register also gets the
// day's Z report.
#include "platform/Database.h"

#include <QDate>

inline void InsertDemoReceipts(db::Connection& conn, int registers, int receipts, const QDate& day,
                               bool variety) {
  const QString prefix = QStringLiteral("DEMO-%1-").arg(day.toString(QStringLiteral("yyyyMMdd")));
  conn.query(QStringLiteral(
      "INSERT INTO BELGE (Belge_ID, Sicil_No, Kasa_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, "
      "Musteri_Kart_No, Iptal, Z_No, SERVERCOMPANYID) "
      "SELECT ? || R.CASHREGISTERNO || '-' || g, R.REGISTERCODE, R.CASHREGISTERNO, 1 + g % 3, "
      "  ?::date + interval '8 hours' + g * interval '37 seconds', "
      "  CASE WHEN ? AND g % 20 = 0 THEN 'GPS' ELSE 'FIS' END, g, "
      "  CASE WHEN ? AND g % 10 = 0 THEN '9000' || lpad(g::text, 6, '0') END, "
      "  CASE WHEN ? AND g % 25 = 0 THEN 1 ELSE 0 END, 1, 1 "
      "FROM SERVER_CASHREGISTER R, generate_series(1, ?) g "
      "WHERE R.CASHREGISTERNO BETWEEN 1 AND ? ORDER BY R.CASHREGISTERNO, g"),
      {prefix, day, variety, variety, variety, receipts, registers});
  // The document's own rows; a return's amounts are stored negative.
  const QString docs = QStringLiteral(
      "FROM BELGE B WHERE B.Belge_ID LIKE ? || '%' AND B.Kasa_No BETWEEN 1 AND ?");
  const QString docLines = QStringLiteral(
      "FROM BELGE B CROSS JOIN generate_series(1, 5) i WHERE B.Belge_ID LIKE ? || '%' AND B.Kasa_No BETWEEN 1 AND ?");
  const QString sign = QStringLiteral("CASE WHEN B.Belge_Tipi = 'GPS' THEN -1 ELSE 1 END");
  conn.query(QStringLiteral(
      "INSERT INTO HAREKET (Belge_ID, Satir, Tip, Stok_Kodu, PLUNO, Barkod, Dep_No, Kdv, Adet, Fiyat, Tutar, "
      "  Kasiyer_No, Tarih, Bagli_Satir) "
      "SELECT B.Belge_ID, i, 'SAT', 'STK' || (B.Belge_No * 7 + i) % 900, 1 + (B.Belge_No * 7 + i) % 900, "
      "  '869' || lpad(((B.Belge_No * 7 + i) % 900)::text, 10, '0'), 1 + i % 4, 20, 1 + (B.Belge_No + i) % 3, "
      "  1 + ((B.Belge_No * 13 + i * 29) % 5000) / 100.0, "
      "  %1 * (1 + (B.Belge_No + i) % 3) * (1 + ((B.Belge_No * 13 + i * 29) % 5000) / 100.0), "
      "  B.Kasiyer_No, B.Tarih, 0 "
      "%2").arg(sign, docLines), {prefix, registers});
  conn.query(QStringLiteral(
      "UPDATE BELGE B SET Toplam = round(0.9 * (SELECT sum(H.Tutar) FROM HAREKET H "
      "  WHERE H.Belge_ID = B.Belge_ID), 2) WHERE B.Belge_ID LIKE ? || '%' AND B.Kasa_No BETWEEN 1 AND ?"),
      {prefix, registers});
  conn.query(QStringLiteral(
      "INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Miktar, Ind_Tutar, SERVERCOMPANYID, Tus_No) "
      "SELECT B.Belge_ID, 6, 1, 10, -abs(round(B.Toplam / 9, 2)), 1, 0 %1").arg(docs), {prefix, registers});
  conn.query(QStringLiteral(
      "INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar, AcquirerID, SERVERCOMPANYID) "
      "SELECT B.Belge_ID, 1, CASE WHEN ? AND B.Belge_No % 7 = 0 THEN 3 ELSE 0 END, B.Toplam, "
      "  CASE WHEN ? AND B.Belge_No % 7 = 0 THEN 62 END, 1 %1").arg(docs),
      {variety, variety, prefix, registers});
  if (variety)
    conn.query(QStringLiteral(
        "INSERT INTO POS_ZRAPORU (SERVERCOMPANYID, Sicil_No, Z_No, Info, Tarih, Ciro) "
        "SELECT 1, R.REGISTERCODE, 1, 'Z RAPORU' || chr(13) || chr(10) || 'KASA ' || R.CASHREGISTERNO "
        "  || chr(13) || chr(10) || 'TARIH ' || to_char(?::date, 'DD.MM.YYYY'), ?::date + interval '22 hours', 0 "
        "FROM SERVER_CASHREGISTER R WHERE R.CASHREGISTERNO BETWEEN 1 AND ?"),
        {day, day, registers});
}
