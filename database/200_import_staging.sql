/****** Object:  Table TBL_IMPORT_FILE: the lines of the last data file loaded. ******/
-- LINE_NO keeps the file's own line order. Unlogged: its lines are only kept
-- until the import that loaded them is done.
CREATE UNLOGGED TABLE IF NOT EXISTS TBL_IMPORT_FILE (
  LINE_NO bigint NOT NULL,
  DATA text NULL
)
GO
/****** Object:  View TBL_IMPORT_FILE_LINES: the staged lines, each also without its final CR ******/
-- CR LF files leave a CR at the end of every staged line; the imports cut
-- their fields from LINE, so CR LF and LF files read alike.
CREATE OR REPLACE VIEW TBL_IMPORT_FILE_LINES AS
  SELECT LINE_NO, DATA, CASE WHEN right(DATA, 1) = E'\r' THEN left(DATA, -1) ELSE DATA END AS LINE
  FROM TBL_IMPORT_FILE
GO
/****** Object:  Functions cp1254_latin1_chars, cp1254_chars: code page 1254 as a translate() table ******/
-- The bytes 80 to FF that 1254 defines, read as Latin-1, and the same bytes
-- read as 1254; bytes that both read alike are left out.
CREATE OR REPLACE FUNCTION cp1254_latin1_chars() RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT string_agg(convert_from(set_byte('\x00'::bytea, 0, b), 'LATIN1'), '' ORDER BY b)
  FROM generate_series(128, 255) AS b
  WHERE b NOT IN (129, 141, 142, 143, 144, 157, 158)
    AND convert_from(set_byte('\x00'::bytea, 0, b), 'LATIN1') <> convert_from(set_byte('\x00'::bytea, 0, b), 'WIN1254')
$$
GO
CREATE OR REPLACE FUNCTION cp1254_chars() RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT string_agg(convert_from(set_byte('\x00'::bytea, 0, b), 'WIN1254'), '' ORDER BY b)
  FROM generate_series(128, 255) AS b
  WHERE b NOT IN (129, 141, 142, 143, 144, 157, 158)
    AND convert_from(set_byte('\x00'::bytea, 0, b), 'LATIN1') <> convert_from(set_byte('\x00'::bytea, 0, b), 'WIN1254')
$$
GO
/****** Object:  StoredProcedure SP_IMPORT_FILE ******/
-- The program opens the data file itself and sends its bytes in "@DATA"; the
-- server never reads a file by its path, so the program's login needs no
-- right to read the server's files and the data folder need not be readable
-- by the server. "@FILENAME" names the file in every error text. The bytes
-- are converted from code page 1254 and staged one row per line: lines end
-- at LF alone (a CR before it stays in DATA), an empty line is NULL, nothing
-- follows the last LF. Then the import procedure of the file type runs.
-- The earlier form read the path on the server; it goes, or a call by name
-- would find two candidates.
DROP FUNCTION IF EXISTS SP_IMPORT_FILE(varchar, int)
GO
CREATE OR REPLACE FUNCTION SP_IMPORT_FILE("@FILENAME" varchar(500), "@FILETYPE" int, "@DATA" bytea DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  raw bytea;
  content text;
  bad_line bigint;
  bad_at int;
  bare text;
  last_line bigint;
BEGIN
  -- Only the imports use the staging table, so TRUNCATE's lock harms no reader.
  TRUNCATE TABLE TBL_IMPORT_FILE;
  BEGIN
    IF "@FILENAME" IS NULL OR "@FILENAME" = '' THEN
      RAISE EXCEPTION USING MESSAGE = 'no file name given';
    END IF;
    IF "@DATA" IS NULL THEN
      RAISE EXCEPTION USING MESSAGE = 'DOSYANIN İÇERİĞİ GÖNDERİLMEDİ';
    END IF;
    raw := "@DATA";
    -- A UTF-8 byte-order mark would become the text of the first field.
    IF substring(raw FROM 1 FOR 3) = '\xefbbbf'::bytea THEN
      RAISE EXCEPTION USING MESSAGE = 'DOSYA UTF-8 BYTE-ORDER MARK (EF BB BF) İLE BAŞLIYOR; DOSYALAR KOD SAYFASI 1254 İLE YAZILMALI';
    END IF;
    BEGIN
      content := convert_from(raw, 'WIN1254');
    EXCEPTION WHEN untranslatable_character THEN
      -- The bytes 1254 leaves undefined (81, 8D, 8E, 8F, 90, 9D, 9E) pass
      -- through as the control characters of the same number; every other
      -- byte reads as 1254 reads it.
      content := translate(convert_from(raw, 'LATIN1'), cp1254_latin1_chars(), cp1254_chars());
    END;
    -- The LF that ends the last line starts no line of its own; a file that
    -- is only an LF holds one empty line.
    last_line := octet_length(content) - octet_length(replace(content, E'\n', '')) + 1;
    IF right(content, 1) = E'\n' THEN
      last_line := last_line - 1;
    END IF;
    INSERT INTO TBL_IMPORT_FILE (LINE_NO, DATA)
    SELECT t.n, NULLIF(t.line, '')
    FROM string_to_table(content, E'\n') WITH ORDINALITY AS t(line, n)
    WHERE t.n <= last_line;
    -- A byte-order mark at the start of a later line (two files joined)
    -- would become the text of that line's first field, as at the start.
    bad_at := strpos(content, E'\n' || chr(239) || chr(187) || chr(191));
    IF bad_at > 0 THEN
      bad_line := bad_at - length(replace(left(content, bad_at), E'\n', '')) + 1;
      RAISE EXCEPTION USING MESSAGE = bad_line || '. SATIR UTF-8 BYTE-ORDER MARK (EF BB BF) İLE BAŞLIYOR; DOSYALAR KOD SAYFASI 1254 İLE YAZILMALI';
    END IF;
    -- A CR ends a line only together with its LF: a CR elsewhere (CR-only
    -- line ends, a stray CR inside a field, a CR closing a last line that
    -- has no LF) would shift or join records.
    IF strpos(content, E'\r') > 0 THEN
      bare := replace(content, E'\r\n', E'\n');
      bad_at := strpos(bare, E'\r');
      IF bad_at > 0 THEN
        bad_line := bad_at - length(replace(left(bare, bad_at), E'\n', '')) + 1;
        RAISE EXCEPTION USING MESSAGE = bad_line || '. SATIRDA SATIR SONU DIŞINDA CR KARAKTERİ VAR; SATIRLAR CR LF VEYA LF İLE BİTMELİ';
      END IF;
    END IF;
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = coalesce("@FILENAME", '') || ' İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :' || SQLERRM;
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
