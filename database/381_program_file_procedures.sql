/****** The settings written once per register need a register to write for: ******/
-- without one a save would only wipe the old rows, so it is refused.
CREATE OR REPLACE FUNCTION REQUIRE_KASA("@NE" text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM SERVER_CASHREGISTER) THEN
    RAISE EXCEPTION USING MESSAGE = 'HATA : TANIMLI KASA YOK, ' || "@NE" || ' KAYDEDİLMEDİ';
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_PROGRAM_LIST: the receipt header with ******/
-- the register messages; no row when either is missing.
CREATE OR REPLACE FUNCTION SP_POS_PROGRAM_LIST()
RETURNS TABLE (
  ID int, "Limit" numeric(18,4),
  LOGO_1 varchar(40), LOGO_2 varchar(40), LOGO_3 varchar(40),
  LOGO_4 varchar(40), LOGO_5 varchar(40), LOGO_6 varchar(40),
  VDaire varchar(30), VNo varchar(15), SERVERCOMPANYID smallint, Sube_No smallint,
  Sicil_No varchar(12), LOGO_7 varchar(40), LOGO_8 varchar(40),
  Mersis_No varchar(16), Resmi_Web_Site varchar(50),
  Mesaj_1 varchar(20), Mesaj_2 varchar(20), Mesaj_3 varchar(20),
  Mesaj_4 varchar(20), Mesaj_5 varchar(20), Mesaj_6 varchar(20)
) LANGUAGE sql STABLE AS $$
  SELECT P.ID, P."Limit", P.LOGO_1, P.LOGO_2, P.LOGO_3, P.LOGO_4, P.LOGO_5, P.LOGO_6,
         P.VDaire, P.VNo, P.SERVERCOMPANYID, P.Sube_No, P.Sicil_No, P.LOGO_7, P.LOGO_8,
         P.Mersis_No, P.Resmi_Web_Site,
         E.Mesaj_1, E.Mesaj_2, E.Mesaj_3, E.Mesaj_4, E.Mesaj_5, E.Mesaj_6
  FROM POS_PROGRAM P CROSS JOIN POS_PRGEXTRA E
  ORDER BY P.ID, E.ID
  LIMIT 1
$$
GO
/****** Object:  StoredProcedure SP_POS_PROGRAM_INSERT: replaces the receipt ******/
-- header of every register and the register messages, all or nothing.
CREATE OR REPLACE FUNCTION SP_POS_PROGRAM_INSERT(
  "@Limit" numeric(18,4),
  "@LOGO_1" varchar(40), "@LOGO_2" varchar(40), "@LOGO_3" varchar(40),
  "@LOGO_4" varchar(40), "@LOGO_5" varchar(40), "@LOGO_6" varchar(40),
  "@VDaire" varchar(30), "@VNo" varchar(15),
  "@LOGO_7" varchar(40), "@LOGO_8" varchar(40),
  "@Mersis_No" varchar(16), "@Resmi_Web_Site" varchar(50),
  "@Mesaj_1" varchar(20), "@Mesaj_2" varchar(20), "@Mesaj_3" varchar(20),
  "@Mesaj_4" varchar(20), "@Mesaj_5" varchar(20), "@Mesaj_6" varchar(20))
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  sirket smallint := FIRST_SERVERCOMPANYID();
BEGIN
  PERFORM REQUIRE_KASA('FİŞ BAŞLIKLARI');
  LOCK TABLE POS_PROGRAM, POS_PRGEXTRA IN SHARE ROW EXCLUSIVE MODE;
  DELETE FROM POS_PROGRAM;
  INSERT INTO POS_PROGRAM ("Limit", LOGO_1, LOGO_2, LOGO_3, LOGO_4, LOGO_5, LOGO_6, VDaire, VNo,
                           SERVERCOMPANYID, Sube_No, Sicil_No, LOGO_7, LOGO_8, Mersis_No, Resmi_Web_Site)
  SELECT "@Limit", "@LOGO_1", "@LOGO_2", "@LOGO_3", "@LOGO_4", "@LOGO_5", "@LOGO_6", "@VDaire", "@VNo",
         sirket, 1, C.REGISTERCODE, "@LOGO_7", "@LOGO_8", "@Mersis_No", "@Resmi_Web_Site"
  FROM SERVER_CASHREGISTER C
  ORDER BY C.SERVERCASHREGISTERID;
  DELETE FROM POS_PRGEXTRA;
  INSERT INTO POS_PRGEXTRA (Mesaj_1, Mesaj_2, Mesaj_3, Mesaj_4, Mesaj_5, Mesaj_6, SERVERCOMPANYID)
  VALUES ("@Mesaj_1", "@Mesaj_2", "@Mesaj_3", "@Mesaj_4", "@Mesaj_5", "@Mesaj_6", sirket);
END $$
GO
/****** Object:  StoredProcedure SP_POS_KREDI_LIST: one credit key or all ******/
CREATE OR REPLACE FUNCTION SP_POS_KREDI_LIST("@ID" int DEFAULT NULL)
RETURNS SETOF POS_KREDI LANGUAGE sql STABLE AS $$
  SELECT K.* FROM POS_KREDI K
  WHERE "@ID" IS NULL OR K.ID = "@ID"
  ORDER BY K.ID
$$
GO
/****** Object:  StoredProcedure SP_POS_KREDI_INSERT_UPDATE: a new credit key ******/
-- without @ID, else the key's number and text; an update whose key no longer
-- exists is refused.
CREATE OR REPLACE FUNCTION SP_POS_KREDI_INSERT_UPDATE("@ID" int DEFAULT NULL, "@Tus_No" tinyint DEFAULT NULL,
                                                      "@Info" varchar(20) DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF "@ID" IS NULL THEN
    INSERT INTO POS_KREDI (Tus_No, Info, SERVERCOMPANYID, Promosuz, Resim, Fiyat_No)
    VALUES ("@Tus_No", "@Info", FIRST_SERVERCOMPANYID(), false, NULL, 1);
  ELSE
    UPDATE POS_KREDI SET Tus_No = "@Tus_No", Info = "@Info" WHERE ID = "@ID";
    IF NOT FOUND THEN
      RAISE EXCEPTION USING MESSAGE = 'KAYDEDILECEK KREDILI TUS BULUNAMADI';
    END IF;
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_KREDI_DELETE ******/
CREATE OR REPLACE FUNCTION SP_POS_KREDI_DELETE("@ID" int)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM POS_KREDI WHERE ID = "@ID";
  IF NOT FOUND THEN
    RAISE EXCEPTION USING MESSAGE = 'SILINECEK KREDILI TUS BULUNAMADI';
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_VERGI_LIST: one VAT department or all ******/
CREATE OR REPLACE FUNCTION SP_POS_VERGI_LIST("@ID" int DEFAULT NULL)
RETURNS SETOF POS_VERGI LANGUAGE sql STABLE AS $$
  SELECT V.* FROM POS_VERGI V
  WHERE "@ID" IS NULL OR V.ID = "@ID"
  ORDER BY V.ID
$$
GO
/****** Object:  StoredProcedure SP_POS_VERGI_INSERT_UPDATE: a VAT department, ******/
-- in the VAT group of its rate (a new group when the rate has none). A negative
-- rate, and an update whose department no longer exists, are refused.
CREATE OR REPLACE FUNCTION SP_POS_VERGI_INSERT_UPDATE("@ID" int DEFAULT NULL, "@Dep_No" tinyint DEFAULT NULL,
                                                      "@Oran" numeric(4,2) DEFAULT NULL,
                                                      "@Ad" varchar(20) DEFAULT NULL,
                                                      "@Gida" boolean DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  v_oran numeric(4,2) := "@Oran";  -- the rate as the columns hold it (rounded; 100 or more overflows)
  v_grup tinyint;
  v_gida_disi boolean := NOT coalesce("@Gida", false);
BEGIN
  IF v_oran < 0 THEN
    RAISE EXCEPTION USING MESSAGE = 'KDV ORANI EKSI OLAMAZ';
  END IF;
  LOCK TABLE POS_VERGI_GRUP IN SHARE ROW EXCLUSIVE MODE;
  SELECT G.Grup_No INTO v_grup FROM POS_VERGI_GRUP G WHERE G.Oran = v_oran ORDER BY G.ID LIMIT 1;
  IF NOT FOUND THEN
    INSERT INTO POS_VERGI_GRUP (Grup_No, Oran)
    VALUES (coalesce((SELECT max(G.Grup_No) FROM POS_VERGI_GRUP G), 0) + 1, v_oran)
    RETURNING Grup_No INTO v_grup;
  END IF;
  IF "@ID" IS NULL THEN
    INSERT INTO POS_VERGI (Dep_No, Oran, Ad, SERVERCOMPANYID, Gida, Gida_Disi, Gecersiz, Gecerlilik, Grup_No)
    VALUES ("@Dep_No", v_oran, "@Ad", FIRST_SERVERCOMPANYID(), "@Gida", v_gida_disi, false, 1, v_grup);
  ELSE
    UPDATE POS_VERGI
    SET Dep_No = "@Dep_No", Oran = v_oran, Ad = "@Ad", SERVERCOMPANYID = FIRST_SERVERCOMPANYID(),
        Gida = "@Gida", Gida_Disi = v_gida_disi, Gecersiz = false, Gecerlilik = 1, Grup_No = v_grup
    WHERE ID = "@ID";
    IF NOT FOUND THEN
      RAISE EXCEPTION USING MESSAGE = 'KAYDEDILECEK KDV DEPARTMANI BULUNAMADI';
    END IF;
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_VERGI_DELETE: the department only; its ******/
-- VAT group stays.
CREATE OR REPLACE FUNCTION SP_POS_VERGI_DELETE("@ID" int)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM POS_VERGI WHERE ID = "@ID";
  IF NOT FOUND THEN
    RAISE EXCEPTION USING MESSAGE = 'SILINECEK KDV DEPARTMANI BULUNAMADI';
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_ETIKET_LIST: every labelled key once, ******/
-- with its product's name and its group's name (empty when the group is gone).
CREATE OR REPLACE FUNCTION SP_POS_ETIKET_LIST()
RETURNS TABLE (Tus_No tinyint, Barkod varchar(30), Urun_Adi varchar(60), GRUP_ID int, Grup_Adi varchar(20))
LANGUAGE sql STABLE AS $$
  SELECT DISTINCT E.Tus_No, E.Barkod,
         coalesce(U.Urun_Adi, 'BİLİNMEYEN ÜRÜN')::varchar(60),
         E.GRUP_ID, coalesce(G.Grup_Adi, '')::varchar(20)
  FROM POS_ETIKET E
  LEFT JOIN POS_BARKOD B ON upper(rtrim(B.Barkod, ' ')) = upper(rtrim(E.Barkod, ' '))
  LEFT JOIN POS_URUN U ON U.Stok_Kodu = B.Stok_Kodu
  LEFT JOIN POS_ETIKET_GRUP G ON G.ID = E.GRUP_ID
  ORDER BY 1, 2, 3, 4, 5
$$
GO
/****** Object:  StoredProcedure SP_POS_ETIKET_INSERT_UPDATE: one labelled key ******/
-- for every register; every key is then written again for the current
-- register list, so that each exists once per register. @ONCEKI_Tus_No names
-- the key an edit started from: when it no longer exists the save is refused.
DROP FUNCTION IF EXISTS SP_POS_ETIKET_INSERT_UPDATE(tinyint, varchar, int)
GO
CREATE OR REPLACE FUNCTION SP_POS_ETIKET_INSERT_UPDATE("@Tus_No" tinyint, "@Barkod" varchar(30), "@GRUP_ID" int,
                                                       "@ONCEKI_Tus_No" tinyint DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM REQUIRE_KASA('ETİKETLİ TUŞ');
  LOCK TABLE POS_ETIKET IN SHARE ROW EXCLUSIVE MODE;
  IF "@ONCEKI_Tus_No" IS NOT NULL
     AND NOT EXISTS (SELECT 1 FROM POS_ETIKET E WHERE E.Tus_No = "@ONCEKI_Tus_No") THEN
    RAISE EXCEPTION USING MESSAGE = 'KAYDEDILECEK ETIKETLI TUS BULUNAMADI';
  END IF;
  WITH KEYS AS (
    SELECT DISTINCT E.Tus_No, E.Barkod, E.GRUP_ID
    FROM POS_ETIKET E
    WHERE E.Tus_No IS DISTINCT FROM "@Tus_No"
    UNION
    SELECT "@Tus_No", "@Barkod", "@GRUP_ID"
  ), GONE AS (
    DELETE FROM POS_ETIKET
  )
  INSERT INTO POS_ETIKET (Tus_No, Barkod, Sube_No, Sicil_No, GRUP_ID, SERVERCOMPANYID)
  SELECT K.Tus_No, K.Barkod, 1, C.REGISTERCODE, K.GRUP_ID, FIRST_SERVERCOMPANYID()
  FROM KEYS K CROSS JOIN SERVER_CASHREGISTER C
  ORDER BY K.Tus_No, K.Barkod, K.GRUP_ID, C.SERVERCASHREGISTERID;
END $$
GO
/****** Object:  StoredProcedure SP_POS_ETIKET_DELETE: a key number on every ******/
-- register.
CREATE OR REPLACE FUNCTION SP_POS_ETIKET_DELETE("@Tus_No" int)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM POS_ETIKET WHERE Tus_No = "@Tus_No";
  IF NOT FOUND THEN
    RAISE EXCEPTION USING MESSAGE = 'SILINECEK ETIKETLI TUS BULUNAMADI';
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_ETIKET_GRUP_LIST: the label groups in ******/
-- order of their order numbers.
CREATE OR REPLACE FUNCTION SP_POS_ETIKET_GRUP_LIST()
RETURNS TABLE (ID int, Grup_Sira int, Grup_Adi varchar(20)) LANGUAGE sql STABLE AS $$
  SELECT G.ID, G.Grup_Sira, G.Grup_Adi FROM POS_ETIKET_GRUP G
  ORDER BY G.Grup_Sira, G.ID
$$
GO
/****** Object:  StoredProcedure SP_POS_ETIKET_GRUP_INSERT_UPDATE: names the ******/
-- group of an order number, adding it when there is none. A new group's ID
-- is one above every ID in use, by a group or by a key that outlived its
-- group, so that such keys never fall into the new group. @ID names the group
-- an edit started from: when it no longer exists the save is refused.
DROP FUNCTION IF EXISTS SP_POS_ETIKET_GRUP_INSERT_UPDATE(int, varchar)
GO
CREATE OR REPLACE FUNCTION SP_POS_ETIKET_GRUP_INSERT_UPDATE("@Grup_Sira" int, "@Grup_Adi" varchar(20),
                                                            "@ID" int DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  LOCK TABLE POS_ETIKET_GRUP IN SHARE ROW EXCLUSIVE MODE;
  IF "@ID" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM POS_ETIKET_GRUP G WHERE G.ID = "@ID") THEN
    RAISE EXCEPTION USING MESSAGE = 'KAYDEDILECEK ETIKET GRUBU BULUNAMADI';
  END IF;
  UPDATE POS_ETIKET_GRUP SET Grup_Adi = "@Grup_Adi" WHERE Grup_Sira = "@Grup_Sira";
  IF NOT FOUND THEN
    INSERT INTO POS_ETIKET_GRUP (ID, Grup_Adi, Grup_Sira)
    VALUES (coalesce(greatest((SELECT max(G.ID) FROM POS_ETIKET_GRUP G),
                              (SELECT max(E.GRUP_ID) FROM POS_ETIKET E)), 0) + 1,
            "@Grup_Adi", "@Grup_Sira");
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_ETIKET_GRUP_DELETE: the group of an ******/
-- order number; its keys keep their group id.
CREATE OR REPLACE FUNCTION SP_POS_ETIKET_GRUP_DELETE("@Grup_Sira" int)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM POS_ETIKET_GRUP WHERE Grup_Sira = "@Grup_Sira";
  IF NOT FOUND THEN
    RAISE EXCEPTION USING MESSAGE = 'SILINECEK ETIKET GRUBU BULUNAMADI';
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_TERAZI_LIST: the scale barcode formats ******/
CREATE OR REPLACE FUNCTION SP_POS_TERAZI_LIST()
RETURNS SETOF POS_TERAZI LANGUAGE sql STABLE AS $$
  SELECT T.* FROM POS_TERAZI T
  ORDER BY T.Tip, T.Bayrak
$$
GO
/****** Object:  StoredProcedure SP_POS_TERAZI_INSERT_UPDATE: the format of a ******/
-- barcode type and flag, replacing the one stored for them. @ONCEKI_Tip and
-- @ONCEKI_Bayrak name the format an edit started from: when it no longer
-- exists the save is refused.
DROP FUNCTION IF EXISTS SP_POS_TERAZI_INSERT_UPDATE(varchar, tinyint, tinyint, tinyint)
GO
CREATE OR REPLACE FUNCTION SP_POS_TERAZI_INSERT_UPDATE("@Tip" varchar(1), "@Bayrak" tinyint, "@Kod" tinyint,
                                                       "@Miktar" tinyint, "@ONCEKI_Tip" varchar(1) DEFAULT NULL,
                                                       "@ONCEKI_Bayrak" tinyint DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  LOCK TABLE POS_TERAZI IN SHARE ROW EXCLUSIVE MODE;
  IF "@ONCEKI_Tip" IS NOT NULL
     AND NOT EXISTS (SELECT 1 FROM POS_TERAZI T
                     WHERE upper(T.Tip) = upper("@ONCEKI_Tip") AND T.Bayrak IS NOT DISTINCT FROM "@ONCEKI_Bayrak") THEN
    RAISE EXCEPTION USING MESSAGE = 'KAYDEDILECEK TERAZI BAYRAGI BULUNAMADI';
  END IF;
  DELETE FROM POS_TERAZI WHERE upper(Tip) = upper("@Tip") AND Bayrak = "@Bayrak";
  INSERT INTO POS_TERAZI (Tip, Bayrak, Kod, SERVERCOMPANYID, Miktar)
  VALUES ("@Tip", "@Bayrak", "@Kod", FIRST_SERVERCOMPANYID(), "@Miktar");
END $$
GO
/****** Object:  StoredProcedure SP_POS_TERAZI_DELETE: a format that is no ******/
-- longer there is reported, so no one is told it was deleted.
CREATE OR REPLACE FUNCTION SP_POS_TERAZI_DELETE("@Tip" varchar(1), "@Bayrak" tinyint)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM POS_TERAZI WHERE upper(Tip) = upper("@Tip") AND Bayrak IS NOT DISTINCT FROM "@Bayrak";
  IF NOT FOUND THEN
    RAISE EXCEPTION USING MESSAGE = 'SILINECEK TERAZI BAYRAGI BULUNAMADI';
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_KOORDINAT_LIST: one row per document ******/
-- type, as long as every register holds the same values.
CREATE OR REPLACE FUNCTION SP_POS_KOORDINAT_LIST()
RETURNS TABLE (Tip tinyint, X1 tinyint, Y1 tinyint, X2 tinyint, Y2 tinyint, X3 tinyint, Y3 tinyint, Satir tinyint)
LANGUAGE sql STABLE AS $$
  SELECT K.Tip, K.X1, K.Y1, K.X2, K.Y2, K.X3, K.Y3, K.Satir
  FROM POS_KOORDINAT K
  GROUP BY K.Tip, K.X1, K.Y1, K.X2, K.Y2, K.X3, K.Y3, K.Satir
  ORDER BY K.Tip, K.Satir, K.X1, K.Y1, K.X2, K.Y2, K.X3, K.Y3
$$
GO
/****** Object:  StoredProcedure SP_POS_KOORDINAT_INSERT_UPDATE: the coordinates ******/
-- of a document type, written again for every register. @ONCEKI_Tip names the
-- type an edit started from: when it no longer exists the save is refused.
DROP FUNCTION IF EXISTS SP_POS_KOORDINAT_INSERT_UPDATE(tinyint, tinyint, tinyint, tinyint, tinyint, tinyint,
                                                       tinyint, tinyint)
GO
CREATE OR REPLACE FUNCTION SP_POS_KOORDINAT_INSERT_UPDATE("@Tip" tinyint, "@X1" tinyint, "@Y1" tinyint,
                                                          "@X2" tinyint, "@Y2" tinyint, "@X3" tinyint,
                                                          "@Y3" tinyint, "@Satir" tinyint,
                                                          "@ONCEKI_Tip" tinyint DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM REQUIRE_KASA('FATURA KOORDİNATLARI');
  LOCK TABLE POS_KOORDINAT IN SHARE ROW EXCLUSIVE MODE;
  IF "@ONCEKI_Tip" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM POS_KOORDINAT K WHERE K.Tip = "@ONCEKI_Tip") THEN
    RAISE EXCEPTION USING MESSAGE = 'KAYDEDILECEK KOORDINAT BULUNAMADI';
  END IF;
  DELETE FROM POS_KOORDINAT WHERE Tip = "@Tip";
  INSERT INTO POS_KOORDINAT (Sicil_No, Tip, X1, Y1, X2, Y2, X3, Y3, Satir, Kayit_Tarihi, SERVERCOMPANYID)
  SELECT C.REGISTERCODE, "@Tip", "@X1", "@Y1", "@X2", "@Y2", "@X3", "@Y3", "@Satir", GETDATE(),
         FIRST_SERVERCOMPANYID()
  FROM SERVER_CASHREGISTER C
  ORDER BY C.SERVERCASHREGISTERID;
END $$
GO
/****** Object:  StoredProcedure SP_POS_KOORDINAT_DELETE: a document type on ******/
-- every register; a type that is no longer there is reported.
CREATE OR REPLACE FUNCTION SP_POS_KOORDINAT_DELETE("@Tip" tinyint)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM POS_KOORDINAT WHERE Tip = "@Tip";
  IF NOT FOUND THEN
    RAISE EXCEPTION USING MESSAGE = 'SILINECEK KOORDINAT BULUNAMADI';
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_LIST: one ******/
-- meal-voucher firm or all.
CREATE OR REPLACE FUNCTION SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_LIST("@ID" int DEFAULT NULL)
RETURNS TABLE (ID int, Firma_No smallint, Firma varchar(50), Satir1 varchar(42), Satir2 varchar(42),
               Kayit_Tarihi timestamp(3), SERVERCOMPANYID smallint, KREDINO int)
LANGUAGE sql STABLE AS $$
  SELECT F.ID, F.Firma_No, F.Firma, F.Satir1, F.Satir2, F.Kayit_Tarihi, F.SERVERCOMPANYID, F.KREDINO
  FROM POS_YEMEK_CEKI_KARTI_FIRMALARI F
  WHERE "@ID" IS NULL OR F.ID = "@ID"
  ORDER BY F.ID
$$
GO
/****** Object:  StoredProcedure SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE: ******/
-- a new firm without @ID; an update keeps the values whose parameter is NULL
-- and is refused when the firm no longer exists.
CREATE OR REPLACE FUNCTION SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE(
  "@ID" int DEFAULT NULL, "@Firma_No" smallint DEFAULT NULL, "@Firma" varchar(50) DEFAULT NULL,
  "@Satir1" varchar(42) DEFAULT NULL, "@Satir2" varchar(42) DEFAULT NULL, "@KREDINO" int DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF "@ID" IS NULL THEN
    INSERT INTO POS_YEMEK_CEKI_KARTI_FIRMALARI (Firma_No, Firma, Satir1, Satir2, Kayit_Tarihi, SERVERCOMPANYID, KREDINO)
    VALUES ("@Firma_No", "@Firma", "@Satir1", "@Satir2", GETDATE(), FIRST_SERVERCOMPANYID(), "@KREDINO");
  ELSE
    UPDATE POS_YEMEK_CEKI_KARTI_FIRMALARI
    SET Firma_No = coalesce("@Firma_No", Firma_No),
        Firma = coalesce("@Firma", Firma),
        Satir1 = coalesce("@Satir1", Satir1),
        Satir2 = coalesce("@Satir2", Satir2),
        KREDINO = coalesce("@KREDINO", KREDINO)
    WHERE ID = "@ID";
    IF NOT FOUND THEN
      RAISE EXCEPTION USING MESSAGE = 'KAYDEDILECEK FIRMA BULUNAMADI';
    END IF;
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_DELETE ******/
CREATE OR REPLACE FUNCTION SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_DELETE("@ID" int)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM POS_YEMEK_CEKI_KARTI_FIRMALARI WHERE ID = "@ID";
  IF NOT FOUND THEN
    RAISE EXCEPTION USING MESSAGE = 'SILINECEK FIRMA BULUNAMADI';
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_STOK_LIST: the products that have a barcode ******/
-- (the whole barcode, letter case and trailing blanks aside).
CREATE OR REPLACE FUNCTION SP_STOK_LIST("@BARKOD" varchar(30))
RETURNS SETOF POS_URUN LANGUAGE sql STABLE AS $$
  SELECT U.* FROM POS_URUN U
  WHERE EXISTS (SELECT 1 FROM POS_BARKOD B
                WHERE B.Stok_Kodu = U.Stok_Kodu
                  AND upper(rtrim(B.Barkod, ' ')) = upper(rtrim("@BARKOD", ' ')))
  ORDER BY U.ID
$$
GO
