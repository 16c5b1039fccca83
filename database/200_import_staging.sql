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
/****** Earlier helpers: the program no longer stages lines itself ******/
DROP FUNCTION IF EXISTS import_file_staging(varchar)
GO
/****** Object:  Functions import_file_error, import_file_first_line: the import's notes ******/
-- The import of a file keeps its notes in settings of its own transaction
-- (selvo.import_*), set by import_file_chunks_ready.
-- The load-error text of the file being imported.
CREATE OR REPLACE FUNCTION import_file_error(reason text) RETURNS text LANGUAGE sql STABLE AS $$
  SELECT coalesce(current_setting('selvo.import_file', true), '') || ' İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :' || reason
$$
GO
-- Keeps the least line number noted under setting; always true.
CREATE OR REPLACE FUNCTION import_file_first_line(setting text, line bigint) RETURNS boolean
LANGUAGE sql VOLATILE AS $$
  SELECT set_config(setting, least(line, nullif(current_setting(setting, true), '')::bigint)::text, true) IS NOT NULL
$$
GO
/****** Object:  Function import_file_text: a chunk of a data file as text ******/
-- The bytes are code page 1254; the bytes 1254 leaves undefined (81, 8D, 8E,
-- 8F, 90, 9D, 9E) pass through as the control characters of the same number.
-- Any other fault is a load error of the file.
CREATE OR REPLACE FUNCTION import_file_text(raw bytea) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
  RETURN convert_from(raw, 'WIN1254');
EXCEPTION WHEN OTHERS THEN
  BEGIN
    IF SQLSTATE <> '22P05' THEN  -- untranslatable_character
      RAISE;
    END IF;
    -- Every other byte reads as 1254 reads it.
    RETURN translate(convert_from(raw, 'LATIN1'), cp1254_latin1_chars(), cp1254_chars());
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = import_file_error(SQLERRM);
  END;
END $$
GO
/****** Object:  Trigger function import_file_chunk: stages one chunk of a data file ******/
-- The program opens the data file itself and streams its bytes by COPY ...
-- FROM STDIN (binary) into the session's table import_file_chunks, one row
-- (SEQ, BYTES) per chunk of whole lines: every chunk but the last ends with
-- an LF. Each chunk is converted from code page 1254 (import_file_text),
-- split at LF and its lines added to TBL_IMPORT_FILE as it arrives; the
-- chunk itself is not kept, so the server holds one chunk at a time. Lines
-- end at LF alone (a CR before it stays in DATA), an empty line is NULL,
-- nothing follows the last LF.
CREATE OR REPLACE FUNCTION import_file_chunk() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  chunks int := coalesce(nullif(current_setting('selvo.import_chunks', true), ''), '0')::int;
  lines_before bigint := coalesce(nullif(current_setting('selvo.import_lines', true), ''), '0')::bigint;
  raw bytea := NEW.BYTES;
  ends_with_lf boolean := octet_length(raw) > 0 AND get_byte(raw, octet_length(raw) - 1) = 10;
  content text;
  has_cr boolean;
  added bigint;
BEGIN
  IF coalesce(current_setting('selvo.import_file', true), '') = '' THEN
    RAISE EXCEPTION USING MESSAGE = import_file_error('no file name given');
  END IF;
  -- Lines never span chunks: a missing or misplaced chunk would join or
  -- drop lines.
  IF NEW.SEQ IS DISTINCT FROM chunks + 1 OR current_setting('selvo.import_open', true) = 'on' THEN
    RAISE EXCEPTION USING MESSAGE = import_file_error('DOSYANIN PARÇALARI EKSİK YA DA SIRASIZ GELDİ');
  END IF;
  -- A UTF-8 byte-order mark would become the text of the first field.
  IF chunks = 0 AND substring(raw FROM 1 FOR 3) = '\xefbbbf'::bytea THEN
    RAISE EXCEPTION USING MESSAGE = import_file_error('DOSYA UTF-8 BYTE-ORDER MARK (EF BB BF) İLE BAŞLIYOR; DOSYALAR KOD SAYFASI 1254 İLE YAZILMALI');
  END IF;
  -- The LF that ends the chunk's last line starts no line of its own.
  content := import_file_text(CASE WHEN ends_with_lf THEN substring(raw FROM 1 FOR octet_length(raw) - 1) ELSE raw END);
  has_cr := strpos(content, E'\r') > 0;
  -- One pass over the lines stores them and notes the first line that starts
  -- with a byte-order mark (two files joined: the mark would become the text
  -- of that line's first field) and the first with a CR that no LF follows
  -- (CR-only line ends or a stray CR inside a field would shift or join
  -- records); SP_IMPORT_FILE reports them once the whole file is here.
  INSERT INTO TBL_IMPORT_FILE (LINE_NO, DATA)
  SELECT lines_before + t.n, NULLIF(t.line, '')
  FROM string_to_table(content, E'\n') WITH ORDINALITY AS t(line, n)
  WHERE CASE WHEN t.line LIKE chr(239) || chr(187) || chr(191) || '%'
               THEN import_file_first_line('selvo.import_bom_line', lines_before + t.n)
             WHEN has_cr AND t.line LIKE E'%\r_%'
               THEN import_file_first_line('selvo.import_cr_line', lines_before + t.n)
             ELSE true END;
  GET DIAGNOSTICS added = ROW_COUNT;
  IF content = '' AND ends_with_lf THEN
    -- A chunk of only an LF is one empty line (an empty file has none).
    INSERT INTO TBL_IMPORT_FILE (LINE_NO, DATA) VALUES (lines_before + 1, NULL);
    added := 1;
  END IF;
  IF NOT ends_with_lf THEN
    -- The file's last line has no LF: a CR closing it ends no line either.
    IF has_cr AND right(content, 1) = E'\r' THEN
      PERFORM import_file_first_line('selvo.import_cr_line', lines_before + added);
    END IF;
    PERFORM set_config('selvo.import_open', 'on', true);
  END IF;
  PERFORM set_config('selvo.import_chunks', (chunks + 1)::text, true),
          set_config('selvo.import_lines', (lines_before + added)::text, true);
  RETURN NULL;  -- the chunk is not kept
END $$
GO
/****** Object:  Function import_file_chunks_ready: the session's table of a file's chunks ******/
-- Called in the transaction that then streams the chunks of "@FILENAME" and
-- calls SP_IMPORT_FILE with the same name: empties the staging table and
-- starts the file's notes. Only the imports use the staging table, so
-- TRUNCATE's lock harms no reader; a failed import rolls it back.
CREATE OR REPLACE FUNCTION import_file_chunks_ready("@FILENAME" varchar(500))
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF to_regclass('pg_temp.import_file_chunks') IS NULL THEN
    CREATE TEMPORARY TABLE import_file_chunks (
      SEQ int NOT NULL,
      BYTES bytea NOT NULL
    );
    CREATE TRIGGER import_file_chunk BEFORE INSERT ON pg_temp.import_file_chunks
      FOR EACH ROW EXECUTE FUNCTION import_file_chunk();
  END IF;
  TRUNCATE TABLE TBL_IMPORT_FILE;
  PERFORM set_config('selvo.import_file', coalesce("@FILENAME", ''), true),
          set_config('selvo.import_chunks', '0', true),
          set_config('selvo.import_lines', '0', true),
          set_config('selvo.import_open', 'off', true),
          set_config('selvo.import_bom_line', '', true),
          set_config('selvo.import_cr_line', '', true);
END $$
GO
DROP FUNCTION IF EXISTS import_file_chunks_ready()
GO
/****** Object:  StoredProcedure SP_IMPORT_FILE ******/
-- The server never reads a file by its path, so the program's login needs no
-- right to read the server's files and the data folder need not be readable
-- by the server: the chunks of "@FILENAME" must have been streamed in this
-- transaction (import_file_chunks_ready, import_file_chunk). "@FILENAME"
-- names the file in every error text. Then the import procedure of the file
-- type runs.
-- The earlier forms read the path on the server or took the bytes as one
-- parameter; they go, or a call by name would find two candidates.
DROP FUNCTION IF EXISTS SP_IMPORT_FILE(varchar, int, bytea)
GO
CREATE OR REPLACE FUNCTION SP_IMPORT_FILE("@FILENAME" varchar(500), "@FILETYPE" int)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  bom_line text := current_setting('selvo.import_bom_line', true);
  cr_line text := current_setting('selvo.import_cr_line', true);
BEGIN
  BEGIN
    IF "@FILENAME" IS NULL OR "@FILENAME" = '' THEN
      RAISE EXCEPTION USING MESSAGE = 'no file name given';
    END IF;
    IF coalesce(current_setting('selvo.import_file', true), '') <> "@FILENAME"
       OR coalesce(nullif(current_setting('selvo.import_chunks', true), ''), '0') = '0' THEN
      RAISE EXCEPTION USING MESSAGE = 'DOSYANIN İÇERİĞİ GÖNDERİLMEDİ';
    END IF;
    -- A mark starting a later line is reported before any stray CR.
    IF bom_line <> '' THEN
      RAISE EXCEPTION USING MESSAGE = bom_line || '. SATIR UTF-8 BYTE-ORDER MARK (EF BB BF) İLE BAŞLIYOR; DOSYALAR KOD SAYFASI 1254 İLE YAZILMALI';
    END IF;
    IF cr_line <> '' THEN
      RAISE EXCEPTION USING MESSAGE = cr_line || '. SATIRDA SATIR SONU DIŞINDA CR KARAKTERİ VAR; SATIRLAR CR LF VEYA LF İLE BİTMELİ';
    END IF;
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = coalesce("@FILENAME", '') || ' İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :' || SQLERRM;
  END;
  -- One import per staging.
  PERFORM set_config('selvo.import_file', '', true);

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
