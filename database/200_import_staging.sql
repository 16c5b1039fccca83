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
/****** Earlier helpers: code page 1254 as a translate() table (the program converts now) ******/
DROP FUNCTION IF EXISTS cp1254_latin1_chars()
GO
DROP FUNCTION IF EXISTS cp1254_chars()
GO
/****** Object:  Function import_file_staging: empties the staging table for a file's lines ******/
-- The program opens the data file itself; in one transaction it calls this,
-- streams the file's lines into TBL_IMPORT_FILE (COPY ... FROM STDIN, one
-- row per line: split at LF alone, a CR before it kept, an empty line NULL,
-- converted from code page 1254 and checked as it reads them), then calls
-- SP_IMPORT_FILE with the same name. A file of any size thus goes to the
-- server in pieces, never as one value the server would copy several times.
-- The name is kept for this transaction only.
DROP FUNCTION IF EXISTS import_file_chunks_ready()
GO
CREATE OR REPLACE FUNCTION import_file_staging("@FILENAME" varchar(500))
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  -- Only the imports use the staging table, so TRUNCATE's lock harms no reader.
  TRUNCATE TABLE TBL_IMPORT_FILE;
  PERFORM set_config('selvo.staged_file', coalesce("@FILENAME", ''), true);
END $$
GO
/****** Object:  StoredProcedure SP_IMPORT_FILE ******/
-- The server never reads a file by its path, so the program's login needs no
-- right to read the server's files and the data folder need not be readable
-- by the server: the lines of "@FILENAME" must have been staged in this
-- transaction (import_file_staging). "@FILENAME" names the file in every
-- error text. Then the import procedure of the file type runs.
-- The earlier forms read the path on the server or took the bytes as one
-- parameter; they go, or a call by name would find two candidates.
DROP FUNCTION IF EXISTS SP_IMPORT_FILE(varchar, int, bytea)
GO
CREATE OR REPLACE FUNCTION SP_IMPORT_FILE("@FILENAME" varchar(500), "@FILETYPE" int)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  BEGIN
    IF "@FILENAME" IS NULL OR "@FILENAME" = '' THEN
      RAISE EXCEPTION USING MESSAGE = 'no file name given';
    END IF;
    IF coalesce(current_setting('selvo.staged_file', true), '') <> "@FILENAME" THEN
      RAISE EXCEPTION USING MESSAGE = 'DOSYANIN İÇERİĞİ GÖNDERİLMEDİ';
    END IF;
  EXCEPTION WHEN OTHERS THEN
    RAISE EXCEPTION USING MESSAGE = coalesce("@FILENAME", '') || ' İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :' || SQLERRM;
  END;
  -- One import per staging.
  PERFORM set_config('selvo.staged_file', '', true);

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
