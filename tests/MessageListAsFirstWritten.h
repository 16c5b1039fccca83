#pragma once
// The register message list as it was first written: one ordered join over
// the whole history. The rows the list must keep returning; tests and the
// bench create it in their own databases as mesaj_durum_list_ilk().

namespace testsupport {

inline constexpr const char* kMessageListAsFirstWritten = R"(
CREATE FUNCTION mesaj_durum_list_ilk()
RETURNS TABLE (KASANO smallint, MESAJTIPI varchar(30), DURUM varchar(36), ACIKLAMA text,
               MESAJOLUSMATARIHI timestamp(3), KASANINMESAJIALMATARIHI timestamp(3),
               KASANINISLEMINIBITIRMETARIHI timestamp(3))
LANGUAGE sql STABLE AS $$
  SELECT C.CASHREGISTERNO,
         (CASE M.CODE WHEN 5 THEN 'POS AYARLARI' WHEN 6 THEN 'RNK PROGRAMLAMA' WHEN 7 THEN 'ÜRÜN BİLGİLERİ'
            WHEN 8 THEN 'CARİ BİLGİLERİ' WHEN 9 THEN 'KASİYER BİLGİLERİ' WHEN 11 THEN 'PROMOSYON BİLGİLERİ'
            WHEN 274 THEN 'E-FATURA BİLGİLERİ' WHEN 282 THEN 'YEMEK ÇEKİ BİLGİLERİ' ELSE M.CODE::text END)::varchar(30),
         (CASE M.STATUS WHEN 1 THEN 'MESAJ ARKA OFİS TARAFINDAN BIRAKILDI' WHEN 2 THEN 'KASA MESAJI ALDI'
            WHEN 3 THEN 'KASA BİLGİLERİ ALDI' WHEN 4 THEN 'HATA OLUŞTU'
            WHEN 5 THEN 'KASANIN İŞLEM YAPMASI BEKLENİYOR' END)::varchar(36),
         coalesce(R.RESPONSE, ''), M.DATECREATED, R.DATECREATED, R.DATEMODIFIED
  FROM SERVER_MESSAGE M
  JOIN SERVER_CASHREGISTER C ON C.SERVERCASHREGISTERID = M.SERVERCASHREGISTERID
  LEFT JOIN SERVER_RESPONSE R ON R.SERVERMESSAGEID = M.SERVERMESSAGEID
  ORDER BY R.SERVERRESPONSEID DESC NULLS LAST, M.SERVERMESSAGEID DESC
  LIMIT 50
$$)";

}  // namespace testsupport
