/****** Object:  UserDefinedFunction GETPARAMS: a comma-separated list of ******/
-- whole numbers as rows; an empty list is the single code 0.
CREATE OR REPLACE FUNCTION GETPARAMS("@PARAMS" text)
RETURNS TABLE (CODE int) LANGUAGE sql STABLE AS $$
  SELECT 0 WHERE btrim(coalesce("@PARAMS", ''), ' ') = ''
  UNION
  SELECT CONV_INT(item)
  FROM string_to_table("@PARAMS", ',') AS item
  WHERE btrim(coalesce("@PARAMS", ''), ' ') <> ''
$$
GO
/****** Object:  StoredProcedure SP_SET_KASA_MESSAGE: one message per chosen ******/
-- register (every register when the list is NULL or blank).
CREATE OR REPLACE FUNCTION SP_SET_KASA_MESSAGE("@CODE" smallint, "@SERVERCASHREGISTERIDS" text DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF rtrim(coalesce("@SERVERCASHREGISTERIDS", ''), ' ') = '' THEN
    PERFORM QUEUE_KASA_MESSAGE("@CODE");
  ELSE
    INSERT INTO SERVER_MESSAGE (SERVERCASHREGISTERID, INFO, CODE, STATUS, ISDELETED, CASHREGISTERNO)
    SELECT C.SERVERCASHREGISTERID, '', "@CODE", 1, false, C.CASHREGISTERNO
    FROM SERVER_CASHREGISTER C
    WHERE C.SERVERCASHREGISTERID IN (SELECT P.CODE FROM GETPARAMS("@SERVERCASHREGISTERIDS") P)
    ORDER BY C.SERVERCASHREGISTERID;
  END IF;
END $$
GO
/****** Object:  QUEUE_KASA_MESSAGE: the import procedures' one way of queuing, ******/
-- one message of the code for every register.
CREATE OR REPLACE FUNCTION QUEUE_KASA_MESSAGE("@CODE" smallint)
RETURNS void LANGUAGE sql AS $$
  INSERT INTO SERVER_MESSAGE (SERVERCASHREGISTERID, INFO, CODE, STATUS, ISDELETED, CASHREGISTERNO)
  SELECT C.SERVERCASHREGISTERID, '', "@CODE", 1, false, C.CASHREGISTERNO
  FROM SERVER_CASHREGISTER C
  ORDER BY C.SERVERCASHREGISTERID
$$
GO
/****** MESAJ_TIPI_ETIKETI, MESAJ_DURUM_METNI: the status list's texts ******/
CREATE OR REPLACE FUNCTION MESAJ_TIPI_ETIKETI("@CODE" smallint) RETURNS varchar(30)
LANGUAGE sql IMMUTABLE AS $$
  SELECT (CASE "@CODE"
            WHEN 5 THEN 'POS AYARLARI'
            WHEN 6 THEN 'RNK PROGRAMLAMA'
            WHEN 7 THEN 'ÜRÜN BİLGİLERİ'
            WHEN 8 THEN 'CARİ BİLGİLERİ'
            WHEN 9 THEN 'KASİYER BİLGİLERİ'
            WHEN 11 THEN 'PROMOSYON BİLGİLERİ'
            WHEN 274 THEN 'E-FATURA BİLGİLERİ'
            WHEN 282 THEN 'YEMEK ÇEKİ BİLGİLERİ'
            ELSE "@CODE"::text
          END)::varchar(30)
$$
GO
CREATE OR REPLACE FUNCTION MESAJ_DURUM_METNI("@STATUS" smallint) RETURNS varchar(36)
LANGUAGE sql IMMUTABLE AS $$
  SELECT (CASE "@STATUS"
            WHEN 1 THEN 'MESAJ ARKA OFİS TARAFINDAN BIRAKILDI'
            WHEN 2 THEN 'KASA MESAJI ALDI'
            WHEN 3 THEN 'KASA BİLGİLERİ ALDI'
            WHEN 4 THEN 'HATA OLUŞTU'
            WHEN 5 THEN 'KASANIN İŞLEM YAPMASI BEKLENİYOR'
          END)::varchar(36)
$$
GO
/****** MESAJ_DURUM_YANITLI: the rows of the newest responses, newest first ******/
-- Read backwards through the response key: the cost does not grow with the
-- history.
CREATE OR REPLACE FUNCTION MESAJ_DURUM_YANITLI("@ADET" int)
RETURNS TABLE (
  KASANO smallint,
  MESAJTIPI varchar(30),
  DURUM varchar(36),
  ACIKLAMA text,
  MESAJOLUSMATARIHI timestamp(3),
  KASANINMESAJIALMATARIHI timestamp(3),
  KASANINISLEMINIBITIRMETARIHI timestamp(3)
) LANGUAGE sql STABLE AS $$
  SELECT C.CASHREGISTERNO, MESAJ_TIPI_ETIKETI(M.CODE), MESAJ_DURUM_METNI(M.STATUS), coalesce(R.RESPONSE, ''),
         M.DATECREATED, R.DATECREATED, R.DATEMODIFIED
  FROM SERVER_RESPONSE R
  JOIN SERVER_MESSAGE M ON M.SERVERMESSAGEID = R.SERVERMESSAGEID
  JOIN SERVER_CASHREGISTER C ON C.SERVERCASHREGISTERID = M.SERVERCASHREGISTERID
  ORDER BY R.SERVERRESPONSEID DESC
  LIMIT "@ADET"
$$
GO
/****** MESAJ_DURUM_YANITSIZ: the rows of the newest messages without a response ******/
-- Read backwards through the message key; only asked for when fewer answered
-- rows exist than the list shows, so the answered messages it passes over
-- are few.
CREATE OR REPLACE FUNCTION MESAJ_DURUM_YANITSIZ("@ADET" int)
RETURNS TABLE (
  KASANO smallint,
  MESAJTIPI varchar(30),
  DURUM varchar(36),
  ACIKLAMA text,
  MESAJOLUSMATARIHI timestamp(3),
  KASANINMESAJIALMATARIHI timestamp(3),
  KASANINISLEMINIBITIRMETARIHI timestamp(3)
) LANGUAGE sql STABLE AS $$
  SELECT C.CASHREGISTERNO, MESAJ_TIPI_ETIKETI(M.CODE), MESAJ_DURUM_METNI(M.STATUS), ''::text,
         M.DATECREATED, NULL::timestamp(3), NULL::timestamp(3)
  FROM SERVER_MESSAGE M
  JOIN SERVER_CASHREGISTER C ON C.SERVERCASHREGISTERID = M.SERVERCASHREGISTERID
  -- OFFSET 0 keeps the test a look-up per message: as an anti-join the
  -- planner may hash every response and sort every message when it thinks
  -- few messages are unanswered.
  WHERE NOT EXISTS (SELECT 1 FROM SERVER_RESPONSE R WHERE R.SERVERMESSAGEID = M.SERVERMESSAGEID OFFSET 0)
  ORDER BY M.SERVERMESSAGEID DESC
  LIMIT "@ADET"
$$
GO
/****** Object:  StoredProcedure SP_MESAJ_DURUM_LIST: the 50 newest answered ******/
-- messages (one row per response, newest response first), then, when there
-- are fewer, the newest messages without a response.
CREATE OR REPLACE FUNCTION SP_MESAJ_DURUM_LIST()
RETURNS TABLE (
  KASANO smallint,
  MESAJTIPI varchar(30),
  DURUM varchar(36),
  ACIKLAMA text,
  MESAJOLUSMATARIHI timestamp(3),
  KASANINMESAJIALMATARIHI timestamp(3),
  KASANINISLEMINIBITIRMETARIHI timestamp(3)
) LANGUAGE plpgsql STABLE AS $$
DECLARE
  satir int;
BEGIN
  RETURN QUERY SELECT * FROM MESAJ_DURUM_YANITLI(50);
  GET DIAGNOSTICS satir = ROW_COUNT;
  IF satir < 50 THEN
    RETURN QUERY SELECT * FROM MESAJ_DURUM_YANITSIZ(50 - satir);
  END IF;
END $$
GO
