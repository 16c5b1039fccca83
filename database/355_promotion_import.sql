/****** CONV_DMY_DATETIME: a promotion date field, day.month.year hh:mm:ss ******/
-- Day (2), a separator, month (2), a separator, year (4), then 9 characters of
-- time (a blank and hh:mm:ss; all blank is midnight). The separators are not
-- read. The parts are taken by position and the value is built from them, so
-- the session's date order plays no part; an impossible date is an error.
CREATE OR REPLACE FUNCTION CONV_DMY_DATETIME("@VALUE" text) RETURNS timestamp(3)
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  d text := btrim(substr("@VALUE", 1, 2), ' ');
  m text := btrim(substr("@VALUE", 4, 2), ' ');
  y text := btrim(substr("@VALUE", 7, 4), ' ');
  t text := btrim(substr("@VALUE", 11, 9), ' ');
  tm text[];
BEGIN
  IF "@VALUE" IS NULL THEN RETURN NULL; END IF;
  IF t = '' THEN t := '0:00:00'; END IF;
  tm := regexp_match(t, '^([0-9]{1,2}):([0-9]{2})(:([0-9]{2}))?$');
  IF d !~ '^[0-9]{1,2}$' OR m !~ '^[0-9]{1,2}$' OR y !~ '^[0-9]{4}$' OR tm IS NULL THEN
    RAISE EXCEPTION USING MESSAGE = 'Conversion failed when converting date and/or time from character string.';
  END IF;
  IF y::int < 1753 OR m::int NOT BETWEEN 1 AND 12 OR d::int < 1
     OR d::int > extract(day FROM make_date(y::int, m::int, 1) + interval '1 month' - interval '1 day')
     OR tm[1]::int > 23 OR tm[2]::int > 59 OR coalesce(tm[4], '0')::int > 59 THEN
    RAISE EXCEPTION USING MESSAGE = 'The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.';
  END IF;
  RETURN make_timestamp(y::int, m::int, d::int, tm[1]::int, tm[2]::int, coalesce(tm[4], '0')::int);
END $$
GO
/****** CONV_DMY_DATETIME_OR_NULL: the same, NULL where it raises ******/
-- A field written the usual way (dd.mm.yyyy hh:mm:ss, day 1 to 28) is built
-- inline; any other text goes through CONV_DMY_DATETIME itself.
CREATE OR REPLACE FUNCTION CONV_DMY_DATETIME_OR_NULL_SLOW("@VALUE" text) RETURNS timestamp(3)
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN CONV_DMY_DATETIME("@VALUE");
EXCEPTION WHEN OTHERS THEN
  RETURN NULL;
END $$
GO
CREATE OR REPLACE FUNCTION CONV_DMY_DATETIME_OR_NULL("@VALUE" text) RETURNS timestamp(3)
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN "@VALUE" IS NULL THEN NULL
    WHEN translate("@VALUE", '0123456789', '9999999999') = '99.99.9999 99:99:99'
         AND substr("@VALUE", 4, 2) COLLATE "C" BETWEEN '01' AND '12'
         AND substr("@VALUE", 1, 2) COLLATE "C" BETWEEN '01' AND '28'
         AND substr("@VALUE", 7, 4) COLLATE "C" >= '1753'
         AND substr("@VALUE", 12, 2) COLLATE "C" <= '23'
         AND substr("@VALUE", 15, 2) COLLATE "C" <= '59' AND substr("@VALUE", 18, 2) COLLATE "C" <= '59'
    THEN make_timestamp(substr("@VALUE", 7, 4)::int, substr("@VALUE", 4, 2)::int, substr("@VALUE", 1, 2)::int,
                        substr("@VALUE", 12, 2)::int, substr("@VALUE", 15, 2)::int, substr("@VALUE", 18, 2)::int)
    ELSE CONV_DMY_DATETIME_OR_NULL_SLOW("@VALUE") END
$$
GO
/****** PROMO_FLOAT_TEXT: a float as the registers have always read it ******/
-- Six significant digits; exponent form (three exponent digits, as in
-- 1.23457e+006 or 1e-005) below 0.0001 and from 1000000 on.
CREATE OR REPLACE FUNCTION PROMO_FLOAT_TEXT("@VALUE" double precision) RETURNS varchar(50)
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  v numeric;
  r numeric;
  e int;
BEGIN
  IF "@VALUE" IS NULL THEN RETURN NULL; END IF;
  IF "@VALUE" = 0 THEN RETURN '0'; END IF;
  v := "@VALUE"::numeric;
  e := floor(log(abs(v)));
  r := round(v, 5 - e);
  IF abs(r) >= 10::numeric ^ (e + 1) THEN  -- rounding carried into a new digit
    e := e + 1;
    r := round(v, 5 - e);
  END IF;
  IF e < -4 OR e >= 6 THEN
    RETURN trim_scale(r / 10::numeric ^ e)::text || 'e' || CASE WHEN e < 0 THEN '-' ELSE '+' END
           || lpad(abs(e)::text, 3, '0');
  END IF;
  RETURN trim_scale(r)::text;
END $$
GO
/****** PROMO_DECIMAL: a float as a decimal column stores it ******/
-- The value a float converts to, reached through a whole number where it is
-- one (the usual amounts, percentages and points): converting a float to a
-- decimal writes it out as text first and costs several times as much.
CREATE OR REPLACE FUNCTION PROMO_DECIMAL("@VALUE" double precision) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN "@VALUE" = trunc("@VALUE") AND abs("@VALUE") < 1e15 THEN "@VALUE"::bigint::numeric
              ELSE "@VALUE"::numeric END
$$
GO
/****** PROMOSYON_KAYITLARINI_EKLE: writes the promotions of tmp_promosyon_kayit ******/
-- The caller fills the temporary table (or view) tmp_promosyon_kayit (SIRA, a
-- unique order, then the 19 values of SP_PROMOSYON_INSERT); the rows are
-- written as if each were passed to SP_PROMOSYON_INSERT one after the other
-- in SIRA order: periods and types are found by value or added in order of
-- first use, every key is the highest key plus one in that order, and the
-- first PN adds the point-spending promotion right after its own when there
-- is none yet. The keys are worked out first and the rows then written table
-- by table. The keys table has no statistics: the planner would take it for a
-- few rows and look the products of its records up one at a time, where one
-- hash of the products serves them all.
CREATE OR REPLACE FUNCTION PROMOSYON_KAYITLARINI_EKLE() RETURNS void
LANGUAGE plpgsql SET enable_nestloop = off AS $$
DECLARE
  simdi timestamp(3) := GETDATE();
  sirket smallint := coalesce(FIRST_SERVERCOMPANYID(), 1);
  harcama_yok boolean := NOT EXISTS (SELECT 1 FROM POS_PROMOSYON WHERE Kullanim_Sekli = 1);
  kur double precision;
BEGIN
  IF to_regclass('pg_temp.tmp_promosyon_hesap') IS NOT NULL THEN DROP TABLE pg_temp.tmp_promosyon_hesap; END IF;
  CREATE TEMP TABLE tmp_promosyon_hesap ON COMMIT DROP AS
  -- k and d are worked out once per record, not once per use below (OFFSET 0
  -- keeps them from being merged into their readers), and kept only in e.
  -- A tag or customer type already in its canonical form is taken as it is.
  WITH k AS (
    SELECT K.SIRA AS sira,
           CASE WHEN K.TIP IN ('PN', 'P1', 'P2', 'P3', 'P4', 'PF', 'P7') THEN K.TIP::text
                ELSE upper(rtrim(K.TIP, ' ')) END AS tip,
           K.ILKTARIH::timestamp(3) AS ilk, K.SONTARIH::timestamp(3) AS son,
           coalesce(K.ARATOPLAM, 0) AS sub,
           CASE WHEN K.CARITIPI IN ('H', 'K') THEN K.CARITIPI::text WHEN K.CARITIPI IS NULL THEN ''
                ELSE upper(rtrim(K.CARITIPI, ' ')) END AS caritipi,
           coalesce(K.PLUNO, 0) AS plu, K.MIKTAR AS miktar, coalesce(K.MIKTAR, 0) AS qty,
           coalesce(K.VPLUNO, 0) AS vplu, coalesce(K.VMIKTAR, 0) AS vqty,
           coalesce(K.INDTUTAR, 0) AS amt, coalesce(K.INDYUZDE, 0) AS pct, coalesce(K.PUAN, 0) AS pts,
           K.BELGEKODU AS belgekodu, K.ACIKLAMA AS belgeaciklama, K.CARIGRUBU AS carigrubu,
           coalesce(K.PUANTL, 0) AS ptl, K.REYONID AS dept, coalesce(K.VREYONID, 0) AS vdept
    FROM tmp_promosyon_kayit K
    OFFSET 0
  ), d AS (
    SELECT k.*, (tip = 'P2' AND pts > 0) AS p2puan, (tip = 'PN' OR (tip = 'P2' AND pts > 0)) AS puanli,
           CASE tip WHEN 'P1' THEN 'Ara Toplama İndirim' WHEN 'P2' THEN 'Ürün İndirimi'
                    WHEN 'P3' THEN 'Ürüne Ürün İndirimi' WHEN 'P4' THEN 'Ara Toplam Ürün.İnd.'
                    WHEN 'PF' THEN 'Ara Toplam Ürün.İnd.' WHEN 'P7' THEN 'Reyon İndirimi'
                    WHEN 'PN' THEN CASE WHEN rtrim(coalesce(belgeaciklama, ''), ' ') = '' THEN 'Puan'
                                        ELSE belgeaciklama END
           END::varchar(50) AS aciklama
    FROM k
    OFFSET 0
  ), e AS MATERIALIZED (
    SELECT d.*,
           left(coalesce(belgekodu, aciklama), 10) AS kod,
           CASE WHEN puanli THEN 2 ELSE 1 END AS kt,
           CASE WHEN p2puan THEN 1 WHEN tip IN ('PF', 'P4') THEN 6
                WHEN tip = 'P3' AND pct = 0 AND amt = 0 THEN 1
                WHEN pct <> 0 THEN 1 WHEN amt <> 0 THEN 2 ELSE 1 END AS kat,
           CASE WHEN tip IN ('P1', 'P4', 'PF', 'P7', 'PN') OR p2puan THEN 2 ELSE 1 END AS uygulama,
           CASE WHEN tip = 'PN' THEN 2 WHEN sub > 0 THEN 1 ELSE 2 END AS belge_toplami,
           CASE WHEN puanli THEN 1
                ELSE 3 + CASE WHEN qty > 0 THEN 4 ELSE 0 END + CASE WHEN sub > 0 THEN 8 ELSE 0 END
                       + CASE WHEN sub > 0 AND vplu > 0 THEN 16 ELSE 0 END END AS secim,
           CASE WHEN tip = 'PN' THEN 0 WHEN sub > 0 THEN sub ELSE 0 END AS min_miktar,
           CASE WHEN tip = 'PN' THEN (pts * 100)::double precision
                WHEN tip = 'P3' AND pct = 0 AND amt = 0 THEN 100
                WHEN tip IN ('P3', 'P7') AND pct <> 0 THEN pct
                WHEN tip IN ('P3', 'P7') AND amt <> 0 THEN amt
                WHEN p2puan THEN pts
                WHEN pct > 0 THEN pct ELSE amt END AS indirim,
           ((qty > 0 AND plu > 0) OR p2puan OR (dept IS NOT NULL AND vdept <> 0)) AS kosullu,
           (vplu <> 0 OR plu <> 0 OR vdept <> 0 OR dept IS NOT NULL) AS paketli,
           CASE WHEN rtrim(coalesce(carigrubu, ''), ' ') = '' THEN CASE WHEN caritipi = 'H' THEN 1 ELSE 2 END
                ELSE 4 END AS musteri_alt_tipi,
           CASE WHEN rtrim(coalesce(carigrubu, ''), ' ') = '' THEN '' ELSE replace(carigrubu, '*', '') END AS musteri_degeri,
           CASE WHEN caritipi = 'H' THEN 1 ELSE 2 END AS bos_grup_alt_tipi
    FROM d
  ), ep AS (  -- the periods and types already held, by value
    SELECT Baslama_Tarihi, Sonlanma_Tarihi, min(ID) AS id FROM POS_PROMOSYON_PERIOD
    GROUP BY Baslama_Tarihi, Sonlanma_Tarihi
  ), et AS (
    SELECT Kayit_Tipi, Kayit_Alt_Tipi, min(ID) AS id FROM POS_PROMOSYON_TIP
    WHERE Parametre1 = '1' GROUP BY Kayit_Tipi, Kayit_Alt_Tipi
  ), p AS (
    -- Each period and type of the records with the first record using it
    -- (a record without both dates has a period of its own) and, when it is
    -- not held yet, its number among the new ones in order of first use.
    SELECT x.ilk, x.son, x.ilk_sira, ep.id AS var,
           CASE WHEN ep.id IS NULL THEN row_number() OVER (PARTITION BY ep.id IS NULL ORDER BY x.ilk_sira) END AS yeni_no
    FROM (SELECT e.ilk, e.son, min(e.sira) AS ilk_sira FROM e
          WHERE e.ilk IS NOT NULL AND e.son IS NOT NULL GROUP BY e.ilk, e.son
          UNION ALL
          SELECT e.ilk, e.son, e.sira FROM e WHERE e.ilk IS NULL OR e.son IS NULL) x
    LEFT JOIN ep ON ep.Baslama_Tarihi = x.ilk AND ep.Sonlanma_Tarihi = x.son
  ), t AS (
    SELECT x.kt, x.kat, x.ilk_sira, et.id AS var,
           CASE WHEN et.id IS NULL THEN row_number() OVER (PARTITION BY et.id IS NULL ORDER BY x.ilk_sira) END AS yeni_no
    FROM (SELECT e.kt, e.kat, min(e.sira) AS ilk_sira FROM e GROUP BY e.kt, e.kat) x
    LEFT JOIN et ON et.Kayit_Tipi = x.kt AND et.Kayit_Alt_Tipi = x.kat
  ), n AS (
    -- The running numbers, periods and types of every record, worked out on
    -- narrow rows and joined to the wide ones once: sorting or hashing the
    -- wide ones costs more than all the rest.
    SELECT e.sira, row_number() OVER w AS sirano, count(*) FILTER (WHERE e.kosullu) OVER w AS kosul_no,
           count(*) FILTER (WHERE e.paketli) OVER w AS paket_no,
           p.var AS period_var, t.var AS tip_var, coalesce(p.ilk_sira, tek.ilk_sira) AS period_ilk,
           t.ilk_sira AS tip_ilk, coalesce(p.yeni_no, tek.yeni_no) AS period_yeni_no, t.yeni_no AS tip_yeni_no
    FROM e
    LEFT JOIN p ON p.ilk = e.ilk AND p.son = e.son
    LEFT JOIN p tek ON tek.ilk_sira = e.sira AND (e.ilk IS NULL OR e.son IS NULL)
    JOIN t ON t.kt = e.kt AND t.kat = e.kat
    WINDOW w AS (ORDER BY e.sira)
  ), h AS (
    SELECT CASE WHEN harcama_yok THEN min(e.sira) END AS sira FROM e WHERE e.tip = 'PN'
  ), g AS (
    SELECT e.*, n.period_var, n.tip_var, n.period_ilk, n.sirano, h.sira AS harcama_sira, n.tip_ilk, n.kosul_no,
           n.paket_no, n.sirano + CASE WHEN e.sira > h.sira THEN 1 ELSE 0 END AS promosyon_no,
           n.period_yeni_no, n.tip_yeni_no
    FROM e
    JOIN n ON n.sira = e.sira
    CROSS JOIN h
  )
  -- Only what the inserts below read: the table stays small enough for the
  -- session's buffers of temporary tables. The columns the inserts select
  -- rows by come first, where a scan reaches them soonest.
  SELECT (sira = harcama_sira) AS harcama_ekle, (period_var IS NULL AND period_ilk = sira) AS period_ekle,
         (tip_var IS NULL AND tip_ilk = sira) AS tip_ekle, kosullu, paketli, tip, ptl,
         sira, ilk, son, sub, plu, miktar, qty, vplu, vqty, dept, vdept, p2puan, puanli, aciklama, kod,
         kt, kat, uygulama, belge_toplami, secim, min_miktar, indirim, musteri_alt_tipi,
         musteri_degeri, bos_grup_alt_tipi,
         coalesce(period_var, (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON_PERIOD) + period_yeni_no) AS period_id,
         (SELECT count(*) FROM POS_PROMOSYON_PERIOD) + period_yeni_no AS period_sayi,
         coalesce(tip_var, (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON_TIP) + tip_yeni_no) AS tip_id,
         (SELECT count(*) FROM POS_PROMOSYON_TIP) + tip_yeni_no AS tip_sayi,
         (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON) + promosyon_no AS promosyon_id,
         (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON_TIP_DETAY) + promosyon_no AS tip_detay_id,
         (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON_MUSTERI) + promosyon_no AS musteri_id,
         CASE WHEN kosullu THEN (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON_URUNKOSUL) + kosul_no END AS kosul_id,
         CASE WHEN paketli THEN (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON_URUNPAKET) + paket_no END AS paket_id
  FROM g;

  -- Periods and types, in order of first use.
  INSERT INTO POS_PROMOSYON_PERIOD (ID, Aciklama, Baslama_Tarihi, Sonlanma_Tarihi, Baslama_Saati,
                                    Sonlanma_Saati, Calisma_Gunleri)
  SELECT period_id, period_sayi::text, ilk, son, simdi::date + ilk::time, simdi::date + son::time, '1111111'
  FROM tmp_promosyon_hesap WHERE period_ekle ORDER BY period_id;

  INSERT INTO POS_PROMOSYON_TIP (ID, Aciklama, Kayit_Tipi, Kayit_Alt_Tipi, Parametre1, Parametre2, Parametre3)
  SELECT tip_id, tip_sayi::text, kt, kat, '1', CASE WHEN puanli THEN '1' ELSE '0' END,
         CASE WHEN puanli THEN PROMO_FLOAT_TEXT(ptl) END
  FROM tmp_promosyon_hesap WHERE tip_ekle ORDER BY tip_id;

  -- The point type: the last point value that is not already held replaces it.
  IF EXISTS (SELECT 1 FROM tmp_promosyon_hesap H WHERE H.tip = 'PN' AND H.ptl > 0
             AND NOT EXISTS (SELECT 1 FROM POS_PUAN_TIP P WHERE P.Varsayilan_Kur::double precision = H.ptl)) THEN
    SELECT H.ptl INTO kur FROM tmp_promosyon_hesap H WHERE H.tip = 'PN' AND H.ptl > 0 ORDER BY H.sira DESC LIMIT 1;
    -- One insert per record would have written every one of these values in
    -- turn: one that does not fit the column fails here as it would there.
    PERFORM max(H.ptl::numeric(18,4)) FROM tmp_promosyon_hesap H WHERE H.tip = 'PN' AND H.ptl > 0;
    DELETE FROM POS_PUAN_TIP;
    INSERT INTO POS_PUAN_TIP (ID, Kod, Aciklama, Secim_Flags, Gecerlilik_Suresi, Varsayilan_Kur)
    VALUES (1, 1, 'GENEL PUAN', 1, 999999, kur);
  END IF;

  -- The promotions, with the point-spending one right after the first PN.
  INSERT INTO POS_PROMOSYON (ID, PeriodID, Havuz_Num, Oncelik, TipID, Aciklama, Kod, Tanim, Max_Calisma,
                             Max_Kullanma, Uygulama_Asamasi, Belge_Toplami_Secimi, Kullanim_Sekli,
                             Secim_Flags, Aktif, Kasiyer_Aciklama, Max_Limit, Kasiyeri_Bilgilendir, Kasiyeri_Uyar)
  SELECT promosyon_id, period_id, 1, 1, tip_id, aciklama, kod, aciklama, 0, 0, uygulama, belge_toplami, 2,
         secim, true, aciklama, 0, false, false
  FROM tmp_promosyon_hesap
  UNION ALL
  SELECT promosyon_id + 1, period_id, 1, 5, tip_id, 'PUANHARCAMA', 'HARCAMA', 'PUANHARCAMA', 0, 0, 2, 2, 1,
         1, true, aciklama, NULL, NULL, NULL
  FROM tmp_promosyon_hesap WHERE harcama_ekle;

  INSERT INTO POS_PROMOSYON_TIP_DETAY (ID, PromosyonID, Min_Miktar, Indirim, Havuz_Param)
  SELECT tip_detay_id, promosyon_id, PROMO_DECIMAL(min_miktar), PROMO_DECIMAL(indirim),
         CASE WHEN tip = 'P7' THEN 1 ELSE 0 END
  FROM tmp_promosyon_hesap
  UNION ALL
  SELECT tip_detay_id + 1, promosyon_id + 1, 0, 100, 0 FROM tmp_promosyon_hesap WHERE harcama_ekle;

  -- Product conditions: a department row, or one row per product of the PLU.
  INSERT INTO POS_PROMOSYON_URUNKOSUL (ID, PromosyonId, Aciklama, Min_Adet, Min_Tutar)
  SELECT kosul_id, promosyon_id, '', CASE WHEN p2puan THEN 1 ELSE qty END,
         PROMO_DECIMAL(CASE WHEN tip = 'P7' THEN sub ELSE 0 END)
  FROM tmp_promosyon_hesap WHERE kosullu;

  INSERT INTO POS_PROMOSYON_URUNKOSUL_DETAY (ID, KosulPaketID, Kayit_Tipi, Kayit_Degeri, Havuz_Param, Min_Adet, Min_Tutar)
  SELECT (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON_URUNKOSUL_DETAY)
           + row_number() OVER (ORDER BY X.sira, X.stok, X.urun),
         X.kosul_id, X.kayit_tipi, X.deger, 1, X.min_adet, X.min_tutar
  FROM (SELECT H.sira, '' AS stok, 0 AS urun, H.kosul_id, 3 AS kayit_tipi, H.dept::text AS deger,
               0 AS min_adet, PROMO_DECIMAL(H.sub) AS min_tutar
        FROM tmp_promosyon_hesap H WHERE H.kosullu AND H.dept IS NOT NULL
        UNION ALL
        SELECT H.sira, U.Stok_Kodu, U.ID, H.kosul_id, 1, U.Stok_Kodu,
               CASE WHEN H.p2puan THEN 1 ELSE H.qty END, 0
        FROM tmp_promosyon_hesap H JOIN POS_URUN U ON U.PLUNO = H.plu
        WHERE H.kosullu AND H.dept IS NULL) X;

  -- Product packages: a department row, or one row per product of the PLU.
  INSERT INTO POS_PROMOSYON_URUNPAKET (ID, PromosyonID, Aciklama, Limit_Tip, "LIMIT")
  SELECT paket_id, promosyon_id, '',
         CASE WHEN dept IS NOT NULL AND vdept = 0 THEN 2 ELSE 1 END,
         PROMO_DECIMAL(CASE WHEN vqty > 0 THEN vqty WHEN vdept <> 0 THEN 1 WHEN dept IS NOT NULL THEN sub ELSE 0 END)
  FROM tmp_promosyon_hesap WHERE paketli;

  INSERT INTO POS_PROMOSYON_URUNPAKET_DETAY (ID, UrunPaketID, Kayit_Tipi, Kayit_Degeri, Min_Limit, Max_Limit,
                                             Havuz_Param, Genel_Kriteri_Yoksay, Yeni_Kriter)
  SELECT (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON_URUNPAKET_DETAY)
           + row_number() OVER (ORDER BY X.sira, X.stok, X.urun),
         X.paket_id, X.kayit_tipi, X.deger, X.min_limit, X.max_limit, 1, false, 0
  FROM (SELECT H.sira, '' AS stok, 0 AS urun, H.paket_id, 3 AS kayit_tipi,
               (CASE WHEN H.vdept <> 0 THEN H.vdept ELSE H.dept END)::text AS deger,
               0 AS min_limit, CASE WHEN H.vdept <> 0 THEN 1 ELSE 0 END AS max_limit
        FROM tmp_promosyon_hesap H WHERE H.paketli AND (H.vdept <> 0 OR H.dept <> 0)
        UNION ALL
        SELECT H.sira, U.Stok_Kodu, U.ID, H.paket_id, 8, U.Stok_Kodu,
               CASE WHEN H.vqty > 0 THEN 0 ELSE coalesce(H.miktar, 1) END,
               CASE WHEN H.vqty > 0 THEN 0 ELSE coalesce(H.miktar, 1) END
        FROM tmp_promosyon_hesap H
        JOIN POS_URUN U ON U.PLUNO = CASE WHEN H.vplu <> 0 THEN H.vplu ELSE H.plu END
        WHERE H.paketli AND H.vdept = 0 AND coalesce(H.dept, 0) = 0) X;

  -- Customer condition and branch of every promotion.
  INSERT INTO POS_PROMOSYON_MUSTERI (ID, PromosyonID, Kayit_Tipi, Kayit_Alt_Tipi, Kayit_Degeri, Operator,
                                     Promosyon_Calissin)
  SELECT musteri_id, promosyon_id, 1, musteri_alt_tipi, musteri_degeri, 1, true FROM tmp_promosyon_hesap
  UNION ALL
  SELECT musteri_id + 1, promosyon_id + 1, 1, bos_grup_alt_tipi, '', 1, true
  FROM tmp_promosyon_hesap WHERE harcama_ekle;

  INSERT INTO POS_PROMOSYON_SUBE (PromosyonID, SubeID, Kayit_Tarihi, SERVERCOMPANYID)
  SELECT X.id, 1, simdi, sirket
  FROM (SELECT promosyon_id AS id FROM tmp_promosyon_hesap
        UNION ALL
        SELECT promosyon_id + 1 FROM tmp_promosyon_hesap WHERE harcama_ekle) X
  ORDER BY X.id;

  DROP TABLE tmp_promosyon_hesap;
END $$
GO
/****** Object:  StoredProcedure SP_PROMOSYON_INSERT: one promotion ******/
-- No transaction and no error handler of its own: it runs inside its
-- caller's. Text values are cut to their declared widths as passed. Written
-- step by step, one row after the other; the import writes a whole file with
-- PROMOSYON_KAYITLARINI_EKLE, which must leave the same rows as calling this
-- once per record in the file's order.
CREATE OR REPLACE FUNCTION SP_PROMOSYON_INSERT(
  "@TIP" varchar(10),
  "@ILKTARIH" timestamp,
  "@SONTARIH" timestamp,
  "@ARATOPLAM" double precision DEFAULT NULL,
  "@CARITIPI" varchar(1) DEFAULT NULL,
  "@PLUNO" int DEFAULT NULL,
  "@MIKTAR" smallint DEFAULT NULL,
  "@VPLUNO" int DEFAULT NULL,
  "@VMIKTAR" int DEFAULT NULL,
  "@INDTUTAR" double precision DEFAULT NULL,
  "@INDYUZDE" double precision DEFAULT NULL,
  "@PUAN" int DEFAULT NULL,
  "@ARTIPUAN" int DEFAULT NULL,
  "@BELGEKODU" varchar(20) DEFAULT NULL,
  "@BELGEACIKLAMA" varchar(50) DEFAULT NULL,
  "@CARIGRUBU" varchar(50) DEFAULT NULL,
  "@PUANTL" double precision DEFAULT NULL,
  "@REYONID" int DEFAULT NULL,
  "@VREYONID" int DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  simdi timestamp(3) := GETDATE();
  tip text := upper(rtrim(left("@TIP", 10), ' '));
  ilk timestamp(3) := "@ILKTARIH";
  son timestamp(3) := "@SONTARIH";
  sub double precision := coalesce("@ARATOPLAM", 0);
  caritipi text := upper(rtrim(coalesce(left("@CARITIPI", 1), ''), ' '));
  plu int := coalesce("@PLUNO", 0);
  qty smallint := coalesce("@MIKTAR", 0);
  vplu int := coalesce("@VPLUNO", 0);
  vqty int := coalesce("@VMIKTAR", 0);
  amt double precision := coalesce("@INDTUTAR", 0);
  pct double precision := coalesce("@INDYUZDE", 0);
  pts int := coalesce("@PUAN", 0);
  belgekodu varchar(20) := left("@BELGEKODU", 20);
  belgeaciklama varchar(50) := left("@BELGEACIKLAMA", 50);
  carigrubu varchar(50) := left("@CARIGRUBU", 50);
  ptl double precision := coalesce("@PUANTL", 0);
  dept int := "@REYONID";
  vdept int := coalesce("@VREYONID", 0);
  p2puan boolean;
  puanli boolean;
  aciklama varchar(50);
  kt int;
  kat int;
  period_id int;
  tip_id int;
  promosyon_id int;
  kosul_id int;
  paket_id int;
  sirket smallint;
BEGIN
  p2puan := tip = 'P2' AND pts > 0;
  puanli := tip = 'PN' OR p2puan;

  -- 1. Description.
  aciklama := CASE tip WHEN 'P1' THEN 'Ara Toplama İndirim' WHEN 'P2' THEN 'Ürün İndirimi'
                       WHEN 'P3' THEN 'Ürüne Ürün İndirimi' WHEN 'P4' THEN 'Ara Toplam Ürün.İnd.'
                       WHEN 'PF' THEN 'Ara Toplam Ürün.İnd.' WHEN 'P7' THEN 'Reyon İndirimi'
                       WHEN 'PN' THEN CASE WHEN rtrim(coalesce(belgeaciklama, ''), ' ') = '' THEN 'Puan'
                                           ELSE belgeaciklama END
              END;

  -- 2. Point type.
  IF tip = 'PN' AND ptl > 0
     AND NOT EXISTS (SELECT 1 FROM POS_PUAN_TIP WHERE Varsayilan_Kur::double precision = ptl) THEN
    DELETE FROM POS_PUAN_TIP;
    INSERT INTO POS_PUAN_TIP (ID, Kod, Aciklama, Secim_Flags, Gecerlilik_Suresi, Varsayilan_Kur)
    VALUES (1, 1, 'GENEL PUAN', 1, 999999, ptl);
  END IF;

  -- 3. Period, found by its start and end or added.
  SELECT min(ID) INTO period_id FROM POS_PROMOSYON_PERIOD
  WHERE Baslama_Tarihi = ilk AND Sonlanma_Tarihi = son;
  IF period_id IS NULL THEN
    SELECT coalesce(max(ID), 0) + 1 INTO period_id FROM POS_PROMOSYON_PERIOD;
    INSERT INTO POS_PROMOSYON_PERIOD (ID, Aciklama, Baslama_Tarihi, Sonlanma_Tarihi, Baslama_Saati,
                                      Sonlanma_Saati, Calisma_Gunleri)
    SELECT period_id, (count(*) + 1)::text, ilk, son, simdi::date + ilk::time, simdi::date + son::time, '1111111'
    FROM POS_PROMOSYON_PERIOD;
  END IF;

  -- 4. Type, found by its two values or added.
  kt := CASE WHEN puanli THEN 2 ELSE 1 END;
  kat := CASE WHEN p2puan THEN 1 WHEN tip IN ('PF', 'P4') THEN 6
              WHEN tip = 'P3' AND pct = 0 AND amt = 0 THEN 1
              WHEN pct <> 0 THEN 1 WHEN amt <> 0 THEN 2 ELSE 1 END;
  SELECT min(ID) INTO tip_id FROM POS_PROMOSYON_TIP
  WHERE Kayit_Tipi = kt AND Kayit_Alt_Tipi = kat AND Parametre1 = '1';
  IF tip_id IS NULL THEN
    SELECT coalesce(max(ID), 0) + 1 INTO tip_id FROM POS_PROMOSYON_TIP;
    INSERT INTO POS_PROMOSYON_TIP (ID, Aciklama, Kayit_Tipi, Kayit_Alt_Tipi, Parametre1, Parametre2, Parametre3)
    SELECT tip_id, (count(*) + 1)::text, kt, kat, '1', CASE WHEN puanli THEN '1' ELSE '0' END,
           CASE WHEN puanli THEN PROMO_FLOAT_TEXT(ptl) END
    FROM POS_PROMOSYON_TIP;
  END IF;

  -- 5. The promotion.
  SELECT coalesce(max(ID), 0) + 1 INTO promosyon_id FROM POS_PROMOSYON;
  INSERT INTO POS_PROMOSYON (ID, PeriodID, Havuz_Num, Oncelik, TipID, Aciklama, Kod, Tanim, Max_Calisma,
                             Max_Kullanma, Uygulama_Asamasi, Belge_Toplami_Secimi, Kullanim_Sekli,
                             Secim_Flags, Aktif, Kasiyer_Aciklama, Max_Limit, Kasiyeri_Bilgilendir, Kasiyeri_Uyar)
  VALUES (promosyon_id, period_id, 1, 1, tip_id, aciklama, left(coalesce(belgekodu, aciklama), 10), aciklama, 0, 0,
          CASE WHEN tip IN ('P1', 'P4', 'PF', 'P7', 'PN') OR p2puan THEN 2 ELSE 1 END,
          CASE WHEN tip = 'PN' THEN 2 WHEN sub > 0 THEN 1 ELSE 2 END, 2,
          CASE WHEN puanli THEN 1
               ELSE 3 + CASE WHEN qty > 0 THEN 4 ELSE 0 END + CASE WHEN sub > 0 THEN 8 ELSE 0 END
                      + CASE WHEN sub > 0 AND vplu > 0 THEN 16 ELSE 0 END END,
          true, aciklama, 0, false, false);

  -- 6. Discount detail.
  INSERT INTO POS_PROMOSYON_TIP_DETAY (ID, PromosyonID, Min_Miktar, Indirim, Havuz_Param)
  SELECT coalesce(max(ID), 0) + 1, promosyon_id,
         CASE WHEN tip = 'PN' THEN 0 WHEN sub > 0 THEN sub ELSE 0 END,
         CASE WHEN tip = 'PN' THEN pts * 100
              WHEN tip = 'P3' AND pct = 0 AND amt = 0 THEN 100
              WHEN tip IN ('P3', 'P7') AND pct <> 0 THEN pct
              WHEN tip IN ('P3', 'P7') AND amt <> 0 THEN amt
              WHEN p2puan THEN pts
              WHEN pct > 0 THEN pct ELSE amt END,
         CASE WHEN tip = 'P7' THEN 1 ELSE 0 END
  FROM POS_PROMOSYON_TIP_DETAY;

  -- 7. Product condition.
  IF (qty > 0 AND plu > 0) OR p2puan OR (dept IS NOT NULL AND vdept <> 0) THEN
    SELECT coalesce(max(ID), 0) + 1 INTO kosul_id FROM POS_PROMOSYON_URUNKOSUL;
    INSERT INTO POS_PROMOSYON_URUNKOSUL (ID, PromosyonId, Aciklama, Min_Adet, Min_Tutar)
    VALUES (kosul_id, promosyon_id, '', CASE WHEN p2puan THEN 1 ELSE qty END, CASE WHEN tip = 'P7' THEN sub ELSE 0 END);
    IF dept IS NOT NULL THEN
      INSERT INTO POS_PROMOSYON_URUNKOSUL_DETAY (ID, KosulPaketID, Kayit_Tipi, Kayit_Degeri, Havuz_Param,
                                                 Min_Adet, Min_Tutar)
      SELECT coalesce(max(ID), 0) + 1, kosul_id, 3, dept::text, 1, 0, sub FROM POS_PROMOSYON_URUNKOSUL_DETAY;
    ELSE
      INSERT INTO POS_PROMOSYON_URUNKOSUL_DETAY (ID, KosulPaketID, Kayit_Tipi, Kayit_Degeri, Havuz_Param,
                                                 Min_Adet, Min_Tutar)
      SELECT (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON_URUNKOSUL_DETAY)
               + row_number() OVER (ORDER BY U.Stok_Kodu, U.ID),
             kosul_id, 1, U.Stok_Kodu, 1, CASE WHEN p2puan THEN 1 ELSE qty END, 0
      FROM POS_URUN U WHERE U.PLUNO = plu;
    END IF;
  END IF;

  -- 8. Product package.
  IF vplu <> 0 OR plu <> 0 OR vdept <> 0 OR dept IS NOT NULL THEN
    SELECT coalesce(max(ID), 0) + 1 INTO paket_id FROM POS_PROMOSYON_URUNPAKET;
    INSERT INTO POS_PROMOSYON_URUNPAKET (ID, PromosyonID, Aciklama, Limit_Tip, "LIMIT")
    VALUES (paket_id, promosyon_id, '', CASE WHEN dept IS NOT NULL AND vdept = 0 THEN 2 ELSE 1 END,
            CASE WHEN vqty > 0 THEN vqty WHEN vdept <> 0 THEN 1 WHEN dept IS NOT NULL THEN sub ELSE 0 END);
    IF vdept <> 0 THEN
      INSERT INTO POS_PROMOSYON_URUNPAKET_DETAY (ID, UrunPaketID, Kayit_Tipi, Kayit_Degeri, Min_Limit, Max_Limit,
                                                 Havuz_Param, Genel_Kriteri_Yoksay, Yeni_Kriter)
      SELECT coalesce(max(ID), 0) + 1, paket_id, 3, vdept::text, 0, 1, 1, false, 0 FROM POS_PROMOSYON_URUNPAKET_DETAY;
    ELSIF dept <> 0 THEN
      INSERT INTO POS_PROMOSYON_URUNPAKET_DETAY (ID, UrunPaketID, Kayit_Tipi, Kayit_Degeri, Min_Limit, Max_Limit,
                                                 Havuz_Param, Genel_Kriteri_Yoksay, Yeni_Kriter)
      SELECT coalesce(max(ID), 0) + 1, paket_id, 3, dept::text, 0, 0, 1, false, 0 FROM POS_PROMOSYON_URUNPAKET_DETAY;
    ELSE
      INSERT INTO POS_PROMOSYON_URUNPAKET_DETAY (ID, UrunPaketID, Kayit_Tipi, Kayit_Degeri, Min_Limit, Max_Limit,
                                                 Havuz_Param, Genel_Kriteri_Yoksay, Yeni_Kriter)
      SELECT (SELECT coalesce(max(ID), 0) FROM POS_PROMOSYON_URUNPAKET_DETAY)
               + row_number() OVER (ORDER BY U.Stok_Kodu, U.ID),
             paket_id, 8, U.Stok_Kodu,
             CASE WHEN vqty > 0 THEN 0 ELSE coalesce("@MIKTAR", 1) END,
             CASE WHEN vqty > 0 THEN 0 ELSE coalesce("@MIKTAR", 1) END, 1, false, 0
      FROM POS_URUN U WHERE U.PLUNO = CASE WHEN vplu <> 0 THEN vplu ELSE plu END;
    END IF;
  END IF;

  -- 9. Customer condition.
  INSERT INTO POS_PROMOSYON_MUSTERI (ID, PromosyonID, Kayit_Tipi, Kayit_Alt_Tipi, Kayit_Degeri, Operator,
                                     Promosyon_Calissin)
  SELECT coalesce(max(ID), 0) + 1, promosyon_id, 1,
         CASE WHEN rtrim(coalesce(carigrubu, ''), ' ') <> '' THEN 4 WHEN caritipi = 'H' THEN 1 ELSE 2 END,
         CASE WHEN rtrim(coalesce(carigrubu, ''), ' ') <> '' THEN replace(carigrubu, '*', '') ELSE '' END,
         1, true
  FROM POS_PROMOSYON_MUSTERI;

  -- 10. Branch.
  sirket := coalesce(FIRST_SERVERCOMPANYID(), 1);
  INSERT INTO POS_PROMOSYON_SUBE (PromosyonID, SubeID, Kayit_Tarihi, SERVERCOMPANYID)
  VALUES (promosyon_id, 1, simdi, sirket);

  -- 11. The point-spending promotion, once.
  IF tip = 'PN' AND EXISTS (SELECT 1 FROM POS_PROMOSYON_TIP WHERE Kayit_Tipi = 2)
     AND NOT EXISTS (SELECT 1 FROM POS_PROMOSYON WHERE Kullanim_Sekli = 1) THEN
    SELECT coalesce(max(ID), 0) + 1 INTO promosyon_id FROM POS_PROMOSYON;
    INSERT INTO POS_PROMOSYON (ID, PeriodID, Havuz_Num, Oncelik, TipID, Aciklama, Kod, Tanim, Max_Calisma,
                               Max_Kullanma, Uygulama_Asamasi, Belge_Toplami_Secimi, Kullanim_Sekli,
                               Secim_Flags, Aktif, Kasiyer_Aciklama)
    VALUES (promosyon_id, period_id, 1, 5, tip_id, 'PUANHARCAMA', 'HARCAMA', 'PUANHARCAMA', 0, 0, 2, 2, 1,
            1, true, aciklama);
    INSERT INTO POS_PROMOSYON_TIP_DETAY (ID, PromosyonID, Min_Miktar, Indirim, Havuz_Param)
    SELECT coalesce(max(ID), 0) + 1, promosyon_id, 0, 100, 0 FROM POS_PROMOSYON_TIP_DETAY;
    INSERT INTO POS_PROMOSYON_MUSTERI (ID, PromosyonID, Kayit_Tipi, Kayit_Alt_Tipi, Kayit_Degeri, Operator,
                                       Promosyon_Calissin)
    SELECT coalesce(max(ID), 0) + 1, promosyon_id, 1, CASE WHEN caritipi = 'H' THEN 1 ELSE 2 END, '', 1, true
    FROM POS_PROMOSYON_MUSTERI;
    INSERT INTO POS_PROMOSYON_SUBE (PromosyonID, SubeID, Kayit_Tarihi, SERVERCOMPANYID)
    VALUES (promosyon_id, 1, simdi, sirket);
  END IF;
END $$
GO
/****** PROMO_ALANLARI: the fields of one PROMO.DAT record, cut from its line ******/
-- Kinds by number: 1 PN, 2 P1, 3 P2, 4 P3, 5 P4, 6 PF, 7 P7. A number field
-- comes as the text that is converted (the points of amounts taken out, the
-- comma of the point value made a point; '0' where the kind always writes 0),
-- NULL where the kind has no such field. SADE is true where every number
-- field of a P1 to P7 record but VREYONID is all digits, each at most 10 long,
-- with blanks between them, as the files are usually written: those fields
-- then read as a plain cast reads them.
-- The earlier form had no SADE, and a result type cannot be changed in place.
DROP FUNCTION IF EXISTS PROMO_ALANLARI(int, text)
GO
CREATE OR REPLACE FUNCTION PROMO_ALANLARI("@TIPSIRA" int, "@D" text)
RETURNS TABLE (CARITIPI text, CARIGRUBU text, BELGEKODU text, ACIKLAMA text, ARATOPLAM text, INDYUZDE text,
               INDTUTAR text, PUAN text, ARTIPUAN text, PUANTL text, PLUNO text, MIKTAR text, VPLUNO text,
               VMIKTAR text, REYONID text, VREYONID text, ILKTARIH text, SONTARIH text, SADE boolean)
LANGUAGE sql IMMUTABLE AS $$
  SELECT rtrim(substr(d, 4, 1), ' '),
         CASE k WHEN 1 THEN rtrim(substr(d, 32, 20), ' ') END,
         CASE k WHEN 1 THEN rtrim(substr(d, 125, 20), ' ') END,
         CASE k WHEN 1 THEN rtrim(substr(d, 145, 50), ' ') END,
         replace(CASE k WHEN 1 THEN substr(d, 6, 10) WHEN 2 THEN substr(d, 6, 10) WHEN 5 THEN substr(d, 6, 10)
                        WHEN 6 THEN substr(d, 6, 10) WHEN 7 THEN substr(d, 11, 10) END, '.', ''),
         CASE k WHEN 1 THEN replace(substr(d, 17, 3), '.', '') WHEN 2 THEN replace(substr(d, 17, 2), '.', '')
                WHEN 3 THEN replace(substr(d, 16, 2), '.', '') WHEN 7 THEN substr(d, 22, 3) ELSE '0' END,
         replace(CASE k WHEN 1 THEN substr(d, 21, 10) WHEN 2 THEN substr(d, 20, 10) WHEN 3 THEN substr(d, 19, 10)
                        WHEN 4 THEN substr(d, 26, 10) WHEN 7 THEN substr(d, 26, 10) ELSE substr(d, 27, 10) END,
                 '.', ''),
         CASE k WHEN 1 THEN substr(d, 53, 10) WHEN 3 THEN replace(substr(d, 30, 2), '.', '') END,
         CASE k WHEN 1 THEN substr(d, 64, 10) END,
         CASE k WHEN 1 THEN replace(substr(d, 75, 10), ',', '.') END,
         CASE k WHEN 1 THEN NULL WHEN 2 THEN NULL WHEN 3 THEN substr(d, 9, 6) WHEN 4 THEN substr(d, 6, 6) ELSE '0' END,
         CASE k WHEN 1 THEN NULL WHEN 2 THEN NULL WHEN 3 THEN substr(d, 6, 2) WHEN 4 THEN substr(d, 13, 2) ELSE '0' END,
         CASE k WHEN 4 THEN substr(d, 16, 6) WHEN 5 THEN substr(d, 20, 6) WHEN 6 THEN substr(d, 17, 6)
                WHEN 7 THEN substr(d, 37, 6) END,
         CASE k WHEN 4 THEN substr(d, 23, 2) WHEN 5 THEN substr(d, 17, 2) WHEN 6 THEN substr(d, 24, 2)
                WHEN 7 THEN substr(d, 44, 2) END,
         CASE k WHEN 7 THEN substr(d, 6, 4) END,
         CASE k WHEN 7 THEN substr(d, 113, 4) END,
         substr(d, CASE k WHEN 1 THEN 86 WHEN 2 THEN 34 WHEN 3 THEN 34 WHEN 4 THEN 38 WHEN 7 THEN 73 ELSE 39 END, 19),
         substr(d, CASE k WHEN 1 THEN 106 WHEN 2 THEN 54 WHEN 3 THEN 54 WHEN 4 THEN 58 WHEN 7 THEN 93 ELSE 59 END, 19),
         CASE k WHEN 2 THEN translate(substr(d, 6, 24), '0123456789', '9999999999') = '9999999999 99 9999999999'
                WHEN 3 THEN translate(substr(d, 6, 26), '0123456789', '9999999999') = '99 999999 99 9999999999 99'
                WHEN 4 THEN translate(substr(d, 6, 30), '0123456789', '9999999999') = '999999 99 999999 99 9999999999'
                WHEN 5 THEN translate(substr(d, 6, 31), '0123456789', '9999999999') = '9999999999 99 999999 9999999999'
                WHEN 6 THEN translate(substr(d, 6, 31), '0123456789', '9999999999') = '9999999999 999999 99 9999999999'
                WHEN 7 THEN translate(substr(d, 6, 40), '0123456789', '9999999999')
                            = '9999 9999999999 999 9999999999 999999 99'
                ELSE false END
  FROM (SELECT "@TIPSIRA" AS k, "@D" AS d) AS x
$$
GO
/****** PROMO_ALAN_HATASI: raises the error of a record's first bad field ******/
-- The fields of PROMO_ALANLARI converted one by one with the strict
-- conversions, so the text is theirs, in the order the import has always
-- read them: the order of the staging table's columns.
CREATE OR REPLACE FUNCTION PROMO_ALAN_HATASI("@TIPSIRA" int, "@D" text) RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  a jsonb;
  alan text;
BEGIN
  SELECT to_jsonb(A.*) INTO a FROM PROMO_ALANLARI("@TIPSIRA", "@D") A;
  FOREACH alan IN ARRAY ARRAY['ilktarih', 'sontarih', 'aratoplam', 'pluno', 'miktar', 'vpluno', 'vmiktar',
                              'indtutar', 'indyuzde', 'puan', 'artipuan', 'puantl', 'reyonid', 'vreyonid'] LOOP
    IF alan IN ('ilktarih', 'sontarih') THEN
      PERFORM CONV_DMY_DATETIME(a ->> alan);
    ELSIF alan IN ('aratoplam', 'indtutar', 'puantl') THEN
      PERFORM CONV_FLOAT(a ->> alan);
    ELSE
      PERFORM CONV_INT(a ->> alan);
    END IF;
  END LOOP;
END $$
GO
/****** Object:  StoredProcedure SP_IMPORT_PROMOSYON_FILE: PROMO.DAT into the promotion tables ******/
-- Record kinds PN, P1, P2, P3, P4, PF and P7 (tag compared without regard to
-- case; other lines are ignored), cut at fixed positions from lines without
-- their final CR. The current records (end not before now) are written in
-- kind order and, within a kind, in the file's line order.
-- Settings for its few statements over whole record sets: compiling them to
-- machine code (JIT) takes longer than running them; the temporary tables
-- have no statistics, so the planner would take them for a few rows and sort
-- whole record sets for merge joins (hash joins instead), and the sorts and
-- hashes stay in memory.
CREATE OR REPLACE FUNCTION SP_IMPORT_PROMOSYON_FILE() RETURNS void
LANGUAGE plpgsql SET jit = off SET enable_mergejoin = off SET work_mem = '32MB' AS $$
DECLARE
  kind text := '';
  bozuk record;
BEGIN
  IF to_regclass('pg_temp.tmp_promosyon_dosya') IS NOT NULL THEN DROP TABLE pg_temp.tmp_promosyon_dosya; END IF;
  CREATE TEMP TABLE tmp_promosyon_dosya (
    TIPSIRA smallint, LINE_NO bigint,
    TIP varchar(10), ILKTARIH timestamp(3), SONTARIH timestamp(3), ARATOPLAM double precision,
    CARITIPI varchar(1), PLUNO int, MIKTAR smallint, VPLUNO int, VMIKTAR int, INDTUTAR double precision,
    INDYUZDE double precision, PUAN int, ARTIPUAN int, BELGEKODU varchar(20), ACIKLAMA varchar(50),
    CARIGRUBU varchar(50), PUANTL double precision, REYONID int, VREYONID int, BOZUK boolean
  ) ON COMMIT DROP;

  -- Parse: one pass over the lines, every field converted once (a date text
  -- once however many records share it). A record with a bad field is only
  -- marked; the first of them in kind and line order then raises its first
  -- bad field's own error.
  BEGIN
    INSERT INTO tmp_promosyon_dosya (TIPSIRA, LINE_NO, TIP, CARITIPI, ARATOPLAM, INDYUZDE, INDTUTAR, CARIGRUBU,
                                     PUAN, ARTIPUAN, PUANTL, ILKTARIH, SONTARIH, BELGEKODU, ACIKLAMA, PLUNO,
                                     MIKTAR, VPLUNO, VMIKTAR, REYONID, VREYONID, BOZUK)
    WITH T AS MATERIALIZED (
      SELECT K.TIPSIRA, L.LINE_NO, K.TIP, A.*
      -- The staged lines without their final CR (a CR elsewhere is refused
      -- when the file is staged).
      FROM (SELECT LINE_NO, rtrim(DATA, E'\r') AS LINE FROM TBL_IMPORT_FILE OFFSET 0) L
      JOIN (VALUES (1, 'PN'), (2, 'P1'), (3, 'P2'), (4, 'P3'), (5, 'P4'), (6, 'PF'), (7, 'P7'))
        AS K (TIPSIRA, TIP) ON K.TIP = upper(substr(L.LINE, 1, 2))
      CROSS JOIN LATERAL PROMO_ALANLARI(K.TIPSIRA, L.LINE) A
    ), TARIH AS (
      SELECT X.METIN, CONV_DMY_DATETIME_OR_NULL(X.METIN) AS DEGER
      FROM (SELECT T.ILKTARIH AS METIN FROM T UNION SELECT T.SONTARIH FROM T) X
    )
    SELECT V.TIPSIRA, V.LINE_NO, V.TIP, V.CARITIPI, V.ARATOPLAM / 100, V.INDYUZDE, V.INDTUTAR / 100, V.CARIGRUBU,
           V.PUAN, V.ARTIPUAN, V.PUANTL, V.ILKTARIH, V.SONTARIH, V.BELGEKODU, V.ACIKLAMA, V.PLUNO,
           CASE WHEN V.TIP = 'P2' AND V.MIKTAR = 1 THEN 0 ELSE V.MIKTAR END, V.VPLUNO, V.VMIKTAR, V.REYONID,
           V.VREYONID,
           num_nonnulls(V.ARATOPLAM, V.INDYUZDE, V.INDTUTAR, V.PUAN, V.ARTIPUAN, V.PUANTL, V.PLUNO, V.MIKTAR,
                        V.VPLUNO, V.VMIKTAR, V.REYONID, V.VREYONID, V.ILKTARIH, V.SONTARIH) <> V.METINLER
    FROM (SELECT T.TIPSIRA, T.LINE_NO, T.TIP, T.CARITIPI, T.CARIGRUBU, T.BELGEKODU, T.ACIKLAMA,
                 CASE WHEN T.SADE THEN T.ARATOPLAM::double precision ELSE CONV_FLOAT_OR_NULL(T.ARATOPLAM) END
                   AS ARATOPLAM,
                 CASE WHEN T.SADE THEN T.INDYUZDE::int ELSE CONV_INT_OR_NULL(T.INDYUZDE) END AS INDYUZDE,
                 CASE WHEN T.SADE THEN T.INDTUTAR::double precision ELSE CONV_FLOAT_OR_NULL(T.INDTUTAR) END
                   AS INDTUTAR,
                 CASE WHEN T.SADE THEN T.PUAN::int ELSE CONV_INT_OR_NULL(T.PUAN) END AS PUAN,
                 CONV_INT_OR_NULL(T.ARTIPUAN) AS ARTIPUAN, CONV_FLOAT_OR_NULL(T.PUANTL) AS PUANTL,
                 CASE WHEN T.SADE THEN T.PLUNO::int ELSE CONV_INT_OR_NULL(T.PLUNO) END AS PLUNO,
                 CASE WHEN T.SADE THEN T.MIKTAR::int ELSE CONV_INT_OR_NULL(T.MIKTAR) END AS MIKTAR,
                 CASE WHEN T.SADE THEN T.VPLUNO::int ELSE CONV_INT_OR_NULL(T.VPLUNO) END AS VPLUNO,
                 CASE WHEN T.SADE THEN T.VMIKTAR::int ELSE CONV_INT_OR_NULL(T.VMIKTAR) END AS VMIKTAR,
                 CASE WHEN T.SADE THEN T.REYONID::int ELSE CONV_INT_OR_NULL(T.REYONID) END AS REYONID,
                 CONV_INT_OR_NULL(T.VREYONID) AS VREYONID,
                 D1.DEGER AS ILKTARIH, D2.DEGER AS SONTARIH,
                 num_nonnulls(T.ARATOPLAM, T.INDYUZDE, T.INDTUTAR, T.PUAN, T.ARTIPUAN, T.PUANTL, T.PLUNO, T.MIKTAR,
                              T.VPLUNO, T.VMIKTAR, T.REYONID, T.VREYONID, T.ILKTARIH, T.SONTARIH) AS METINLER
          FROM T
          LEFT JOIN TARIH D1 ON D1.METIN = T.ILKTARIH
          LEFT JOIN TARIH D2 ON D2.METIN = T.SONTARIH
          OFFSET 0) V;

    SELECT F.TIPSIRA, F.TIP, F.LINE_NO INTO bozuk
    FROM tmp_promosyon_dosya F WHERE F.BOZUK ORDER BY F.TIPSIRA, F.LINE_NO LIMIT 1;
    IF FOUND THEN
      kind := bozuk.TIP;
      PERFORM PROMO_ALAN_HATASI(bozuk.TIPSIRA, (SELECT L.LINE FROM TBL_IMPORT_FILE_LINES L
                                                 WHERE L.LINE_NO = bozuk.LINE_NO));
    END IF;
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = 'HATA : ' || kind || ' PROMOSYON DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : ' || SQLERRM;
  END;

  -- Empty every promotion table and the point type.
  BEGIN
    DELETE FROM POS_PROMOSYON_TIP_DETAY;
    DELETE FROM POS_PROMOSYON_BIRLESTIRME;
    DELETE FROM POS_PROMOSYON_MUSTERI;
    DELETE FROM POS_PROMOSYON_ODEME;
    DELETE FROM POS_PROMOSYON_URUNKOSUL_DETAY;
    DELETE FROM POS_PROMOSYON_URUNKOSUL;
    DELETE FROM POS_PROMOSYON_URUNPAKET_DETAY;
    DELETE FROM POS_PROMOSYON_URUNPAKET;
    DELETE FROM POS_PROMOSYON;
    DELETE FROM POS_PROMOSYON_TIP;
    DELETE FROM POS_PROMOSYON_PERIOD;
    DELETE FROM POS_PROMOSYON_SUBE;
    DELETE FROM POS_PUAN_TIP;
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = 'HATA : POS PROMOSYON SİLİNMESİ SIRASINDA HATA : ' || SQLERRM;
  END;

  -- Write the records that have not ended yet.
  BEGIN
    IF to_regclass('pg_temp.tmp_promosyon_kayit') IS NOT NULL THEN
      EXECUTE CASE WHEN (SELECT relkind FROM pg_class WHERE oid = to_regclass('pg_temp.tmp_promosyon_kayit')) = 'v'
                   THEN 'DROP VIEW pg_temp.tmp_promosyon_kayit' ELSE 'DROP TABLE pg_temp.tmp_promosyon_kayit' END;
    END IF;
    -- A view: the records are read once, by the writer. SIRA orders them by
    -- kind, then line.
    CREATE TEMP VIEW tmp_promosyon_kayit AS
    SELECT F.TIPSIRA * 10000000000 + F.LINE_NO AS SIRA, F.TIP, F.ILKTARIH, F.SONTARIH,
           F.ARATOPLAM, F.CARITIPI, F.PLUNO, F.MIKTAR, F.VPLUNO, F.VMIKTAR, F.INDTUTAR, F.INDYUZDE, F.PUAN,
           F.ARTIPUAN, F.BELGEKODU, F.ACIKLAMA, F.CARIGRUBU, F.PUANTL, F.REYONID, coalesce(F.VREYONID, 0) AS VREYONID
    FROM tmp_promosyon_dosya F
    WHERE F.SONTARIH >= GETDATE();
    PERFORM PROMOSYON_KAYITLARINI_EKLE();
    DROP VIEW tmp_promosyon_kayit;
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = 'HATA : PROMOSYONA KAYIT EKLENMESİ SIRASINDA HATA : ' || SQLERRM;
  END;

  PERFORM QUEUE_KASA_MESSAGE(11::smallint);
  DROP TABLE tmp_promosyon_dosya;
END $$
GO
