/****** Transaction-file lines and the Z-report list ******/
-- Field rules of the transaction-file records. Every record is 32 characters;
-- a missing number counts as 0 so that no record ever becomes an empty line.
/****** Object:  HR_SAYI: a counter cut to its width, zero-filled on the left ******/
-- A longer number keeps its leading digits (12345 in four places gives 1234);
-- the text of a number holds no blanks, so this is ZL without its trim.
CREATE OR REPLACE FUNCTION HR_SAYI("@VALUE" numeric, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT lpad(coalesce("@VALUE", 0)::text, "@LENGTH", '0')
$$
GO
/****** Object:  HR_TAMSAYI: HR_SAYI of a whole number, without the detour through numeric ******/
CREATE OR REPLACE FUNCTION HR_TAMSAYI("@VALUE" bigint, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT lpad(coalesce("@VALUE", 0)::text, "@LENGTH", '0')
$$
GO
/****** Object:  HR_TUTAR: an amount, right-aligned in its width ******/
-- The absolute value rounded to two decimals, half away from zero, written
-- with "." and two decimals; 100,000,000.00 and more do not fit the file and
-- stop the call with the server's overflow error. A longer text keeps its
-- first characters (12345678.90 in ten places reads 12345678.9). The cast
-- to two decimals does the rounding.
CREATE OR REPLACE FUNCTION HR_TUTAR("@VALUE" numeric, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT lpad(abs(coalesce("@VALUE", 0))::numeric(10,2)::text, "@LENGTH", ' ')
$$
GO
/****** Object:  HR_MIKTAR: a quantity in six characters ******/
-- Below 99.999 three decimals, below 999.99 two, below 9999.9 one, otherwise
-- none; the further digits are cut, not rounded, and the value is written
-- with three decimals and cut to six characters: 2.5 reads 02.500, 150 reads
-- 150.00, 12345.6 reads 12345. A quantity of 99999 or more has no decimal
-- left to drop and reads as its first six digits (99999 reads 99999.,
-- 123456.7 reads 123456, 1234567 reads 123456). The usual quantity, below
-- 99.999 either way, takes the short road to the same text.
CREATE OR REPLACE FUNCTION HR_MIKTAR("@VALUE" numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN "@VALUE" > -99.999 AND "@VALUE" < 99.999 THEN lpad(trunc(abs("@VALUE"), 3)::text, 6, '0')
         ELSE lpad(left(trunc(abs(coalesce("@VALUE", 0)),
                         CASE WHEN abs(coalesce("@VALUE", 0)) < 99.999 THEN 3
                              WHEN abs(coalesce("@VALUE", 0)) < 999.99 THEN 2
                              WHEN abs(coalesce("@VALUE", 0)) < 9999.9 THEN 1 ELSE 0 END)::numeric(30,3)::text,
                   6), 6, '0') END
$$
GO
/****** Object:  HR_YUZDE: the percentage of a discount or surcharge in two places ******/
-- The whole part of the percentage when the flag says percentage, else 0;
-- 100 keeps its leading digits and reads 10.
CREATE OR REPLACE FUNCTION HR_YUZDE("@FLAG" int, "@MIKTAR" numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT HR_SAYI(CASE WHEN "@FLAG" = 1 THEN trunc(abs(coalesce("@MIKTAR", 0))) ELSE 0 END, 2)
$$
GO
/****** Object:  IX_BELGE_SICIL_TARIH: one register's documents of one day ******/
-- Register codes match without regard to letter case and trailing blanks.
CREATE INDEX IF NOT EXISTS IX_BELGE_SICIL_TARIH ON BELGE (upper(rtrim(Sicil_No, ' ')), Tarih)
GO
/****** Object:  StoredProcedure SP_HAREKET_GUN_LIST: the lines of one kind for many registers of a day ******/
-- The one rule of the transaction-file lines: for every register number of
-- @KASALAR (all registers carrying the number, so a register replaced under
-- its old number keeps its documents), that register's documents of the day
-- of one kind: HR sales, HD returns, HI cancelled documents. @IADEHR puts the
-- day's returns into the sales file, each as a document of its own in storage
-- order. One row per line: the register number, the line number within that
-- register's file and "1," + line number + "," + a 32-character record, in
-- register and line order. It only reads, in one snapshot.
CREATE OR REPLACE FUNCTION SP_HAREKET_GUN_LIST("@TIP" varchar(2) DEFAULT NULL, "@KASALAR" int[] DEFAULT NULL,
                                               "@TARIH" date DEFAULT NULL, "@YMKODEMETIPI" tinyint DEFAULT NULL,
                                               "@IADEHR" boolean DEFAULT false)
RETURNS TABLE (KASANO int, SATIR bigint, DATA text)
LANGUAGE sql STABLE AS $$
WITH
REG AS (
  SELECT DISTINCT R.CASHREGISTERNO::int AS KASANO, upper(rtrim(R.REGISTERCODE, ' ')) AS SICIL
  FROM SERVER_CASHREGISTER R
  WHERE R.CASHREGISTERNO = ANY ("@KASALAR")
),
-- The total is written from the stored value: a float would give back the
-- same decimal for every value the column can hold (15 digits). Each
-- register's documents are read through its index entries, not by a scan
-- of the whole day of every register: the day is asked for as a range of
-- (register code, time) pairs, which only IX_BELGE_SICIL_TARIH can serve,
-- whatever the planner's cost settings make of the date index (on a year
-- of documents it would read every register's day once per register). The
-- day said once more, in a form no index serves, brings the planner's
-- estimate of the rows nearer (it stays high: the pass compiles no plan,
-- jit = off, which would cost more than the call). A
-- type computed inside the OFFSET 0 subquery is computed once a row, not
-- once for every place that reads it.
DOC AS (
  SELECT REG.KASANO, T.ID AS BELGEID, T.Belge_ID, T.Tarih, T.Kasiyer_No, T.Belge_No, T.Belge_AltTipi,
         T.Toplam AS TOPLAM, coalesce(T.Musteri_Kart_No, '') AS CARIKODU, T.TIPI
  FROM REG
  CROSS JOIN LATERAL (SELECT B.*, upper(rtrim(B.Belge_Tipi, ' ')) AS TIPI FROM BELGE B
                      WHERE (upper(rtrim(B.Sicil_No, ' ')), B.Tarih) >= (REG.SICIL, "@TARIH"::timestamp)
                        AND (upper(rtrim(B.Sicil_No, ' ')), B.Tarih) < (REG.SICIL, ("@TARIH" + 1)::timestamp)
                        AND B.Tarih::date = "@TARIH"
                      OFFSET 0) T
  CROSS JOIN LATERAL (SELECT upper(rtrim(left("@TIP", 2), ' ')) AS KIND) K
  WHERE CASE K.KIND
          WHEN 'HR' THEN T.Iptal = 0 AND (T.TIPI IN ('FIS', 'FAT', 'YMK', 'IRS', 'EFA', 'EAR')
                                          OR (coalesce("@IADEHR", false) AND T.TIPI = 'GPS'))
          WHEN 'HD' THEN T.Iptal = 0 AND T.TIPI = 'GPS'
          WHEN 'HI' THEN T.Iptal = 1 AND T.TIPI IN ('FIS', 'FAT', 'YMK', 'IRS')
          ELSE false END
),
-- Header, date and time, item lines and document discounts: the records
-- whose place is known before the total. The lines, discounts and payments
-- are read document by document through their key (OFFSET 0 keeps the
-- planner from joining by a scan of the whole table instead).
BODY AS (
  SELECT D.KASANO, D.BELGEID, 1 AS SATIRNO, H.TIPNO, 0::bigint AS SIRA,
         H.KOD || ',' || HR_TAMSAYI(D.KASANO, 3) || '     ' || HR_TAMSAYI(D.Kasiyer_No, 4) || ','
           || HR_TAMSAYI(D.Belge_No, 4) || '    ' || HR_TAMSAYI(D.Kasiyer_No, 4) AS DATA
  FROM DOC D
  CROSS JOIN LATERAL (SELECT CASE WHEN D.TIPI IN ('FIS', 'YMK') THEN 1 WHEN D.TIPI = 'GPS' THEN 24
                                  WHEN D.TIPI = 'IRS' THEN 46 ELSE 2 END AS TIPNO,
                             CASE WHEN D.TIPI IN ('FIS', 'YMK') THEN '01,FIS' WHEN D.TIPI = 'GPS' THEN '24,GPS'
                                  WHEN D.TIPI = 'IRS' THEN '46,IRS' ELSE '02,FAT' END AS KOD) H
  UNION ALL
  SELECT D.KASANO, D.BELGEID, 2, 3, 0,
         -- A four-digit year in one to_char; any other year by the long road.
         '03,TAR,' || CASE WHEN D.Tarih >= '1000-01-01' AND D.Tarih < '10000-01-01'
                           THEN to_char(D.Tarih, 'DD/MM/YYYY  ,HH24:MI:SS    ')
                           ELSE to_char(D.Tarih, 'DD/MM/') || HR_SAYI(extract(year FROM D.Tarih), 4) || '  ,'
                                  || rpad(to_char(D.Tarih, 'HH24:MI:SS'), 12) END
  FROM DOC D
  UNION ALL
  -- A line's discounts, surcharges and void follow the line they belong to.
  -- The records are made before the sort, which then moves their text only.
  SELECT D.KASANO, D.BELGEID,
         2 + row_number() OVER (PARTITION BY D.KASANO, D.BELGEID ORDER BY H.YER, H.SIRA, H.HAREKETID
                                ROWS UNBOUNDED PRECEDING),
         H.TIPNO, H.HAREKETID, H.DATA
  FROM DOC D
  CROSS JOIN LATERAL (
    SELECT H.HAREKETID, CASE WHEN H.Bagli_Satir > 0 THEN H.Bagli_Satir ELSE H.Satir END AS YER, L.SIRA, L.TIPNO,
           CASE WHEN H.TIPI IN ('SAT', 'IPT', 'GAL')
                THEN L.KOD || ',' || HR_MIKTAR(H.Adet) || HR_TAMSAYI(H.PLUNO, 6) || ',' || HR_TAMSAYI(H.Dep_No, 2)
                       || HR_TUTAR(H.Tutar, 10)
                ELSE L.KOD || ',SNS ' || HR_TAMSAYI(H.Kasiyer_No, 4) || ' %' || HR_YUZDE(H.Ind_Flag, H.Ind_Miktar)
                       || ',' || HR_TUTAR(H.Tutar, 12) END AS DATA
    FROM (SELECT H.*, upper(rtrim(H.Tip, ' ')) AS TIPI FROM HAREKET H WHERE H.Belge_ID = D.Belge_ID OFFSET 0) H
    CROSS JOIN LATERAL (SELECT CASE H.TIPI WHEN 'IND' THEN 1 WHEN 'ART' THEN 2 WHEN 'IPT' THEN 3 ELSE 0 END AS SIRA,
                               CASE H.TIPI WHEN 'SAT' THEN 4 WHEN 'GAL' THEN 25 WHEN 'IND' THEN 31
                                          WHEN 'ART' THEN 30 ELSE 5 END AS TIPNO,
                               CASE H.TIPI WHEN 'SAT' THEN '04,SAT' WHEN 'GAL' THEN '25,GAL' WHEN 'IND' THEN '06,IND'
                                          WHEN 'ART' THEN '39,ART' ELSE '05,IPT' END AS KOD) L
    WHERE H.TIPI IN ('SAT', 'GAL', 'IND', 'ART', 'IPT') OFFSET 0) H
  UNION ALL
  SELECT D.KASANO, D.BELGEID, coalesce(I.Satir, 0) + 2, CASE WHEN I.Ind_Tutar < 0 THEN 8 ELSE 39 END, I.ISKONTOID,
         CASE WHEN I.Ind_Tutar < 0 THEN '08,IND' ELSE '39,ART' END || ',TOP ' || HR_TAMSAYI(D.Kasiyer_No, 4)
           || ' %' || HR_YUZDE(I.Ind_Flag, I.Ind_Miktar) || ',' || HR_TUTAR(I.Ind_Tutar, 12)
  FROM DOC D
  CROSS JOIN LATERAL (SELECT * FROM ISKONTO I WHERE I.Belge_ID = D.Belge_ID OFFSET 0) I
),
-- Highest place and number of records so far, per document, with what the
-- records after them need of the document.
SOFAR AS (
  SELECT D.KASANO, D.BELGEID, D.Belge_ID, D.Belge_AltTipi, D.TOPLAM, D.CARIKODU, D.TIPI, S.ENUST, S.ADET
  FROM (SELECT KASANO, BELGEID, max(SATIRNO) AS ENUST, count(*) AS ADET FROM BODY GROUP BY KASANO, BELGEID) S
  JOIN DOC D ON D.KASANO = S.KASANO AND D.BELGEID = S.BELGEID
),
-- The first meal-voucher firm of each number.
FIRMA AS (
  SELECT DISTINCT ON (Y.Firma_No) Y.Firma_No, Y.KREDINO FROM POS_YEMEK_CEKI_KARTI_FIRMALARI Y
  ORDER BY Y.Firma_No, Y.ID
),
-- Payments follow the total: their place counts the total as well. A
-- meal-voucher receipt pays under its firm's credit number (the first firm
-- of that number), else under the one the caller gives, else 1; a card under
-- the credit type of its bank, else under its own key number.
PAY AS (
  SELECT D.KASANO, D.BELGEID, coalesce(O.Satir, 0) + D.ADET + 1 AS SATIRNO,
         CASE WHEN O.Tus_No = 0 THEN 9 ELSE 10 END AS TIPNO, O.ODEMEID AS SIRA,
         CASE WHEN D.TIPI <> 'YMK' AND O.Tus_No = 0 THEN '09,NAK,            ,'
              ELSE '10,KRD,          '
                || HR_SAYI(CASE WHEN D.TIPI = 'YMK'
                                THEN coalesce(F.KREDINO, "@YMKODEMETIPI", 1)
                                ELSE coalesce(KT.KREDINO, O.Tus_No) END, 2) || ',' END
           || HR_TUTAR(O.Tutar, 12) AS DATA
  FROM SOFAR D
  CROSS JOIN LATERAL (SELECT * FROM ODEME O WHERE O.Belge_ID = D.Belge_ID OFFSET 0) O
  LEFT JOIN FIRMA F ON D.TIPI = 'YMK' AND F.Firma_No = D.Belge_AltTipi
  LEFT JOIN TBL_KREDI_TIP KT ON D.TIPI <> 'YMK' AND KT.BKMNO = O.AcquirerID
),
ALLROWS AS (
  SELECT KASANO, BELGEID, SATIRNO, TIPNO, SIRA, DATA FROM BODY
  UNION ALL
  SELECT S.KASANO, S.BELGEID, S.ENUST + 1, 8, 0, '08,TOP,            ,' || HR_TUTAR(S.TOPLAM, 12)
  FROM SOFAR S
  UNION ALL
  SELECT KASANO, BELGEID, SATIRNO, TIPNO, SIRA, DATA FROM PAY
  UNION ALL
  -- The closing record ends its document: its place, one past the total
  -- and every payment, is after every other record's whatever their numbers.
  SELECT D.KASANO, D.BELGEID, 9223372036854775807, 11, 0,
         '11,SON,' || CASE WHEN D.CARIKODU = '' THEN '            ,            '
                           ELSE SR(substr(D.CARIKODU, 1, 12), 12) || ',' || SR(substr(D.CARIKODU, 13, 8), 12) END
  FROM DOC D
),
NUMBERED AS (
  SELECT KASANO, BELGEID, SATIRNO, TIPNO, SIRA, DATA,
         row_number() OVER (PARTITION BY KASANO ORDER BY BELGEID, SATIRNO, TIPNO, SIRA
                            ROWS UNBOUNDED PRECEDING) AS SATIR
  FROM ALLROWS
)
-- In the numbering's own order (the same as SATIR's): no second sort.
SELECT KASANO, SATIR, '1,' || HR_TAMSAYI(SATIR, 5) || ',' || DATA
FROM NUMBERED
ORDER BY KASANO, BELGEID, SATIRNO, TIPNO, SIRA
$$
GO
/****** Object:  StoredProcedure SP_HAREKET_LIST: the lines of one transaction file ******/
-- One register, one day, one kind, by the rule above. No rows when the
-- register has nothing of that kind that day.
CREATE OR REPLACE FUNCTION SP_HAREKET_LIST("@TIP" varchar(2) DEFAULT NULL, "@KASANO" int DEFAULT NULL,
                                           "@TARIH" date DEFAULT NULL, "@YMKODEMETIPI" tinyint DEFAULT NULL,
                                           "@IADEHR" boolean DEFAULT false)
RETURNS TABLE (DATA text)
LANGUAGE sql STABLE AS $$
  SELECT L.DATA FROM SP_HAREKET_GUN_LIST("@TIP", ARRAY["@KASANO"], "@TARIH", "@YMKODEMETIPI", "@IADEHR") L
  ORDER BY L.SATIR
$$
GO
/****** Object:  StoredProcedure SP_HAREKET_GUN_DURUM: what the lines of a day are made of, per register ******/
-- For every register number: its register codes with the change counters of
-- their documents of the day (see BELGE_DEGISIKLIK; the pass folds the log
-- into them first), the number of truncates, a fingerprint of the credit
-- types and meal-voucher firms the payments are written with, and how the
-- tracking triggers fire. Equal texts in two calls mean equal lines. A
-- trigger switched off, gone, or firing in the origin role only (as ENABLE
-- TRIGGER USER leaves it) does not follow everything: while one is, the text
-- differs in every call, and once they are switched on again (a restore
-- with triggers off ends so) it differs from the last one the triggers were
-- in before.
CREATE OR REPLACE FUNCTION SP_HAREKET_GUN_DURUM("@TARIH" date)
RETURNS TABLE (KASANO int, DURUM text)
LANGUAGE sql STABLE AS $$
  WITH REG AS (
    SELECT DISTINCT R.CASHREGISTERNO AS KASANO, upper(rtrim(R.REGISTERCODE, ' ')) AS SICIL
    FROM SERVER_CASHREGISTER R WHERE R.CASHREGISTERNO IS NOT NULL
  ),
  ORTAK AS (
    SELECT md5(coalesce((SELECT string_agg(concat_ws(':', K.BKMNO, K.KREDINO), ',' ORDER BY K.BKMNO, K.KREDINO)
                         FROM TBL_KREDI_TIP K), '') || '|'
               || coalesce((SELECT string_agg(concat_ws(':', Y.ID, Y.Firma_No, Y.KREDINO), ',' ORDER BY Y.ID)
                            FROM POS_YEMEK_CEKI_KARTI_FIRMALARI Y), '')) || '|'
           || coalesce((SELECT D.SAYAC FROM HAREKET_DEGISIKLIK D WHERE D.SICIL = '' AND D.GUN = '-infinity'), 0)
           AS IZ
  ),
  IZLEME AS (
    SELECT coalesce(string_agg(G.tgname || '=' || G.tgenabled::text, ',' ORDER BY G.tgname), '')
           || CASE WHEN count(*) FILTER (WHERE G.tgenabled = 'A') < 16  -- four on each of the four tables
                   THEN '|' || clock_timestamp()::text ELSE '' END AS IZ
    FROM pg_trigger G
    WHERE G.tgrelid IN ('belge'::regclass, 'hareket'::regclass, 'iskonto'::regclass, 'odeme'::regclass)
      AND G.tgname LIKE 'tr\_%\_degisiklik\_%'
  )
  SELECT REG.KASANO,
         (SELECT IZ FROM ORTAK) || '|' || (SELECT IZ FROM IZLEME) || '|'
           || string_agg(coalesce(REG.SICIL, '') || '=' || coalesce(D.SAYAC, 0), ',' ORDER BY REG.SICIL)
  FROM REG
  LEFT JOIN HAREKET_DEGISIKLIK D ON D.SICIL = REG.SICIL AND D.GUN = "@TARIH"
  GROUP BY REG.KASANO
  ORDER BY REG.KASANO
$$
GO
/****** Object:  IX_ZRAPORU_Tarih: Z reports of a range of days ******/
CREATE INDEX IF NOT EXISTS IX_ZRAPORU_Tarih ON POS_ZRAPORU (Tarih)
GO
/****** Object:  StoredProcedure SP_Z_RAP_LIST: the Z reports of a range of days ******/
-- Both days included. A report belongs to the register whose code it carries
-- (the first register of that code); a report of no known register, without
-- Z number or without date is left out. Rows in storage order, so of two
-- reports that would share a file the later one is written last.
CREATE OR REPLACE FUNCTION SP_Z_RAP_LIST("@ILKTARIH" date, "@SONTARIH" date)
RETURNS TABLE (ZNO text, TARIH timestamp(0), INFO text, KASANO text)
LANGUAGE sql STABLE AS $$
  SELECT HR_SAYI(Z.Z_No, 4), date_trunc('day', Z.Tarih)::timestamp(0), Z.Info, HR_SAYI(K.CASHREGISTERNO, 3)
  FROM POS_ZRAPORU Z
  CROSS JOIN LATERAL (SELECT R.CASHREGISTERNO FROM SERVER_CASHREGISTER R
                      WHERE upper(rtrim(R.REGISTERCODE, ' ')) = upper(rtrim(Z.Sicil_No, ' '))
                      ORDER BY R.SERVERCASHREGISTERID LIMIT 1) K
  WHERE Z.Tarih >= "@ILKTARIH" AND Z.Tarih < "@SONTARIH" + 1
    AND Z.Z_No IS NOT NULL
    AND HR_SAYI(K.CASHREGISTERNO, 3) <> '000'
  ORDER BY Z.ZRAPORUID
$$
GO
