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
/****** Object:  Function import_file_chunks_ready: the session's table of a file's bytes ******/
-- The program streams a data file's bytes (COPY ... FROM STDIN, binary) into
-- the temporary table import_file_chunks, in the transaction that then calls
-- SP_IMPORT_FILE; the rows go with that transaction's end. Each chunk holds
-- whole lines: every chunk but the last ends with an LF. A large file thus
-- never travels as one value that the server would copy several times.
CREATE OR REPLACE FUNCTION import_file_chunks_ready()
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF to_regclass('pg_temp.import_file_chunks') IS NULL THEN
    CREATE TEMPORARY TABLE import_file_chunks (
      SEQ int NOT NULL,
      BYTES bytea NOT NULL
    ) ON COMMIT DELETE ROWS;
    -- Stored as they come: compressing the chunks would cost more than it saves.
    ALTER TABLE pg_temp.import_file_chunks ALTER COLUMN BYTES SET STORAGE EXTERNAL;
  END IF;
END $$
GO
/****** Object:  StoredProcedure SP_IMPORT_FILE ******/
-- The program opens the data file itself and streams its bytes into
-- import_file_chunks before the call; the server never reads a file by its
-- path, so the program's login needs no right to read the server's files and
-- the data folder need not be readable by the server. "@FILENAME" names the
-- file in every error text. The bytes are converted from code page 1254 and
-- staged one row per line: lines end at LF alone (a CR before it stays in
-- DATA), an empty line is NULL, nothing follows the last LF. Then the import
-- procedure of the file type runs.
-- The earlier forms read the path on the server or took the bytes as one
-- parameter; they go, or a call by name would find two candidates.
DROP FUNCTION IF EXISTS SP_IMPORT_FILE(varchar, int, bytea)
GO
CREATE OR REPLACE FUNCTION SP_IMPORT_FILE("@FILENAME" varchar(500), "@FILETYPE" int)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  bom constant text := chr(239) || chr(187) || chr(191);  -- EF BB BF read as 1254
  chunk record;
  chunks int := 0;
  raw bytea;
  content text;
  bare text;
  ends_with_lf boolean := true;
  lines_before bigint := 0;
  added bigint;
  at int;
  bom_line bigint;
  cr_line bigint;
BEGIN
  -- Only the imports use the staging table, so TRUNCATE's lock harms no reader.
  TRUNCATE TABLE TBL_IMPORT_FILE;
  BEGIN
    IF "@FILENAME" IS NULL OR "@FILENAME" = '' THEN
      RAISE EXCEPTION USING MESSAGE = 'no file name given';
    END IF;
    IF to_regclass('pg_temp.import_file_chunks') IS NULL THEN
      RAISE EXCEPTION USING MESSAGE = 'DOSYANIN İÇERİĞİ GÖNDERİLMEDİ';
    END IF;
    -- One chunk at a time: the server holds no more than a chunk's lines.
    FOR chunk IN SELECT c.SEQ, c.BYTES FROM pg_temp.import_file_chunks c ORDER BY c.SEQ LOOP
      raw := chunk.BYTES;
      -- A UTF-8 byte-order mark would become the text of the first field.
      IF chunks = 0 AND substring(raw FROM 1 FOR 3) = '\xefbbbf'::bytea THEN
        RAISE EXCEPTION USING MESSAGE = 'DOSYA UTF-8 BYTE-ORDER MARK (EF BB BF) İLE BAŞLIYOR; DOSYALAR KOD SAYFASI 1254 İLE YAZILMALI';
      END IF;
      chunks := chunks + 1;
      -- Lines never span chunks: a missing or misplaced chunk would join or
      -- drop lines.
      IF chunk.SEQ <> chunks OR NOT ends_with_lf THEN
        RAISE EXCEPTION USING MESSAGE = 'DOSYANIN PARÇALARI EKSİK YA DA SIRASIZ GELDİ';
      END IF;
      ends_with_lf := octet_length(raw) > 0 AND get_byte(raw, octet_length(raw) - 1) = 10;
      IF ends_with_lf THEN
        raw := substring(raw FROM 1 FOR octet_length(raw) - 1);
      END IF;
      BEGIN
        content := convert_from(raw, 'WIN1254');
      EXCEPTION WHEN untranslatable_character THEN
        -- The bytes 1254 leaves undefined (81, 8D, 8E, 8F, 90, 9D, 9E) pass
        -- through as the control characters of the same number; every other
        -- byte reads as 1254 reads it.
        content := translate(convert_from(raw, 'LATIN1'), cp1254_latin1_chars(), cp1254_chars());
      END;
      IF content = '' THEN
        -- A chunk of only an LF is one empty line; an empty file has none.
        IF ends_with_lf THEN
          INSERT INTO TBL_IMPORT_FILE (LINE_NO, DATA) VALUES (lines_before + 1, NULL);
        END IF;
        added := CASE WHEN ends_with_lf THEN 1 ELSE 0 END;
      ELSE
        INSERT INTO TBL_IMPORT_FILE (LINE_NO, DATA)
        SELECT lines_before + t.n, NULLIF(t.line, '')
        FROM string_to_table(content, E'\n') WITH ORDINALITY AS t(line, n);
        GET DIAGNOSTICS added = ROW_COUNT;
      END IF;
      -- A byte-order mark at the start of a later line (two files joined)
      -- would become the text of that line's first field, as at the start.
      IF bom_line IS NULL THEN
        IF lines_before > 0 AND left(content, 3) = bom THEN
          bom_line := lines_before + 1;
        ELSE
          at := strpos(content, E'\n' || bom);
          IF at > 0 THEN
            bom_line := lines_before + at - length(replace(left(content, at), E'\n', '')) + 1;
          END IF;
        END IF;
      END IF;
      -- A CR ends a line only together with its LF: a CR elsewhere (CR-only
      -- line ends, a stray CR inside a field, a CR closing a last line that
      -- has no LF) would shift or join records.
      IF cr_line IS NULL AND strpos(content, E'\r') > 0 THEN
        bare := replace(content, E'\r\n', E'\n');
        IF ends_with_lf AND right(bare, 1) = E'\r' THEN
          bare := left(bare, -1);  -- the chunk's own last LF was cut off above
        END IF;
        at := strpos(bare, E'\r');
        IF at > 0 THEN
          cr_line := lines_before + at - length(replace(left(bare, at), E'\n', '')) + 1;
        END IF;
      END IF;
      lines_before := lines_before + added;
    END LOOP;
    IF chunks = 0 THEN
      RAISE EXCEPTION USING MESSAGE = 'DOSYANIN İÇERİĞİ GÖNDERİLMEDİ';
    END IF;
    IF bom_line IS NOT NULL THEN
      RAISE EXCEPTION USING MESSAGE = bom_line || '. SATIR UTF-8 BYTE-ORDER MARK (EF BB BF) İLE BAŞLIYOR; DOSYALAR KOD SAYFASI 1254 İLE YAZILMALI';
    END IF;
    IF cr_line IS NOT NULL THEN
      RAISE EXCEPTION USING MESSAGE = cr_line || '. SATIRDA SATIR SONU DIŞINDA CR KARAKTERİ VAR; SATIRLAR CR LF VEYA LF İLE BİTMELİ';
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
