/****** Object:  TO_CP1254_TEXT: the text as the non-Unicode columns hold it ******/
-- Every character that code page 1254 has no byte for becomes '?'. The class
-- lists what the code page holds: ASCII and the 121 characters of its upper half.
CREATE OR REPLACE FUNCTION TO_CP1254_TEXT("@VALUE" text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT regexp_replace("@VALUE",
    '[^\x01-\x7F\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152'
    '\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u0178'
    '\u00A0-\u00CF\u011E\u00D1-\u00DC\u0130\u015E\u00DF-\u00EF\u011F\u00F1-\u00FC\u0131\u015F\u00FF]',
    '?', 'g')
$$
GO
/****** Object:  TEXT_WIDTH: a width for the fitting functions; negative is an error ******/
CREATE OR REPLACE FUNCTION TEXT_WIDTH("@LENGTH" int) RETURNS int
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
  IF "@LENGTH" < 0 THEN
    RAISE EXCEPTION USING MESSAGE = 'Invalid length parameter passed to the left function.',
                          ERRCODE = '22023';
  END IF;
  RETURN "@LENGTH";
END $$
GO
/****** Object:  UserDefinedFunction SL: cut to the width, trim spaces, fill with spaces on the left ******/
CREATE OR REPLACE FUNCTION SL("@VALUE" text, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT lpad(btrim(TO_CP1254_TEXT(left("@VALUE", TEXT_WIDTH("@LENGTH"))), ' '), "@LENGTH", ' ')
$$
GO
/****** Object:  UserDefinedFunction SR: cut to the width, trim spaces, fill with spaces on the right ******/
CREATE OR REPLACE FUNCTION SR("@VALUE" text, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT rpad(btrim(TO_CP1254_TEXT(left("@VALUE", TEXT_WIDTH("@LENGTH"))), ' '), "@LENGTH", ' ')
$$
GO
/****** Object:  UserDefinedFunction ZL: cut to the width, trim spaces, fill with zeros on the left ******/
CREATE OR REPLACE FUNCTION ZL("@VALUE" text, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT lpad(btrim(TO_CP1254_TEXT(left("@VALUE", TEXT_WIDTH("@LENGTH"))), ' '), "@LENGTH", '0')
$$
GO
/****** Object:  UserDefinedFunction ZR: cut to the width, trim spaces, fill with zeros on the right ******/
CREATE OR REPLACE FUNCTION ZR("@VALUE" text, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT rpad(btrim(TO_CP1254_TEXT(left("@VALUE", TEXT_WIDTH("@LENGTH"))), ' '), "@LENGTH", '0')
$$
GO
/****** SL, SR, ZL, ZR of a number: its plain text (no thousands separator, "." and a leading "-") ******/
-- so callers may pass a whole or decimal number where the text is expected.
CREATE OR REPLACE FUNCTION SL("@VALUE" numeric, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT SL("@VALUE"::text, "@LENGTH") $$
GO
CREATE OR REPLACE FUNCTION SR("@VALUE" numeric, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT SR("@VALUE"::text, "@LENGTH") $$
GO
CREATE OR REPLACE FUNCTION ZL("@VALUE" numeric, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT ZL("@VALUE"::text, "@LENGTH") $$
GO
CREATE OR REPLACE FUNCTION ZR("@VALUE" numeric, "@LENGTH" int) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT ZR("@VALUE"::text, "@LENGTH") $$
GO
