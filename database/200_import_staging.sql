/****** Object:  Table TBL_IMPORT_FILE: the lines of the last data file loaded. ******/
-- LINE_NO keeps the file's own line order.
CREATE TABLE IF NOT EXISTS TBL_IMPORT_FILE (
  LINE_NO bigint NOT NULL,
  DATA text NULL
)
GO
/****** Object:  StoredProcedure SP_IMPORT_FILE ******/
-- The server reads the file itself, converts it from code page 1254 and stages
-- one row per line: lines end at LF alone (a CR before it stays in DATA), an
-- empty line is NULL, nothing follows the last LF. Then the import procedure of
-- the file type runs. The path is only ever a value, never statement text.
CREATE OR REPLACE FUNCTION SP_IMPORT_FILE("@FILENAME" varchar(500), "@FILETYPE" int)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  content text;
BEGIN
  DELETE FROM TBL_IMPORT_FILE;
  BEGIN
    content := convert_from(pg_read_binary_file("@FILENAME"), 'WIN1254');
    IF right(content, 1) = E'\n' THEN
      content := left(content, -1);
    END IF;
    IF content <> '' THEN
      INSERT INTO TBL_IMPORT_FILE (LINE_NO, DATA)
      SELECT t.n, NULLIF(t.line, '')
      FROM string_to_table(content, E'\n') WITH ORDINALITY AS t(line, n);
    END IF;
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = "@FILENAME" || ' İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :' || SQLERRM;
  END;

  CASE "@FILETYPE"
    WHEN 107 THEN PERFORM SP_IMPORT_URUN_FILE(7);
    WHEN 1071 THEN PERFORM SP_IMPORT_URUN_FILE(123);
    WHEN 1072 THEN PERFORM SP_IMPORT_URUN_FILE(129);
    WHEN 108 THEN PERFORM SP_IMPORT_CARI_FILE();
    WHEN 109 THEN PERFORM SP_IMPORT_KASIYER_FILE();
    WHEN 110 THEN PERFORM SP_IMPORT_DOVIZ_FILE();
    WHEN 111 THEN PERFORM SP_IMPORT_PROMOSYON_FILE();
    WHEN 129 THEN PERFORM SP_IMPORT_URUN_FIYAT_FILE();
    WHEN 274 THEN PERFORM SP_IMPORT_EFATURA_FILE();
    WHEN 138 THEN PERFORM SP_IMPORT_OZELKOD_FILE();
    ELSE NULL;  -- any other type: the file stays staged, nothing else happens
  END CASE;
END $$
GO
