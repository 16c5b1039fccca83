/****** Object:  StoredProcedure SP_IMPORT_URUN_FIYAT_FILE ******/
-- Reads the staged "URUNTKST.DAT" and replaces every price level above 1 in
-- POS_URUNFIYAT with the file's, one row per record and product of that PLU
-- number; then queues products (7) and price levels (129) to every register.
-- Any failure leaves the prices and the message queue as they were.
--
-- Every line is a record (an empty line gives NULL fields and matches no
-- product); a line is read without its final CR. Records of level 0 or 1 are
-- parsed like the others but not stored: level 1 is the base price of the
-- product import, and later runs, which only replace levels above 1, would
-- never remove them.
CREATE OR REPLACE FUNCTION SP_IMPORT_URUN_FIYAT_FILE()
RETURNS void LANGUAGE plpgsql SET jit = off AS $$
DECLARE
  stamp timestamp(3) := GETDATE();
BEGIN
  IF to_regclass('pg_temp.tempfile_urunfiyat') IS NOT NULL THEN
    DROP TABLE pg_temp.tempfile_urunfiyat;
  END IF;

  BEGIN
    CREATE TEMP TABLE TEMPFILE_URUNFIYAT ON COMMIT DROP AS
    SELECT F.LINE_NO,
           (CASE WHEN F.PLU ~ '^ *[0-9]+ *$' THEN F.PLU::int ELSE CONV_INT(F.PLU) END) AS PLUNO,
           (CASE WHEN F.LVL ~ '^[0-9]$' THEN F.LVL::int ELSE CONV_INT(F.LVL) END) AS FIYATNO,
           (CASE WHEN F.PRICE ~ '^ *[0-9]+ *$' THEN F.PRICE::float8 ELSE CONV_FLOAT(F.PRICE) END) / 100 AS FIYAT
    FROM (
      SELECT S.LINE_NO,
             substr(S.D, 1, 6) AS PLU,
             substr(S.D, 8, 1) AS LVL,
             replace(substr(S.D, 10, 10), '.', '') AS PRICE
      FROM (
        SELECT LINE_NO, LINE AS D
        FROM TBL_IMPORT_FILE_LINES
      ) S
      OFFSET 0
    ) F;
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = 'HATA : URUNTKST DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : ' || SQLERRM;
  END;

  BEGIN
    DELETE FROM POS_URUNFIYAT WHERE Fiyat_No > 1;
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = 'HATA : POS URUN FIYAT TABLOSUNDAN KAYIT SİLİNMESİ SIRASINDA HATA : ' || SQLERRM;
  END;

  -- One price row for every product row of the PLU number (several barcodes
  -- of one product each get one); PLU numbers no product has are dropped.
  BEGIN
    INSERT INTO POS_URUNFIYAT (URUNID, Stok_Kodu, Sube_No, Fiyat_No, Fiyat, Toptan_Fiyat,
                               Kayit_Tarihi, SERVERCOMPANYID, Birim_No)
    SELECT T.PLUNO, U.Stok_Kodu, 1, T.FIYATNO, T.FIYAT, T.FIYAT, stamp, 1, U.Birim_No
    FROM TEMPFILE_URUNFIYAT T
    JOIN POS_URUN U ON U.PLUNO = T.PLUNO
    WHERE T.FIYATNO > 1
    ORDER BY T.LINE_NO, U.ID;
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = 'HATA : POS ÜRÜN FİYAT TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : ' || SQLERRM;
  END;

  PERFORM QUEUE_KASA_MESSAGE(7::smallint);
  PERFORM QUEUE_KASA_MESSAGE(129::smallint);

  DROP TABLE pg_temp.tempfile_urunfiyat;
END $$
GO
