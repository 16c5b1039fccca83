/****** Types, time and strict conversions shared by the whole schema ******/
CREATE EXTENSION IF NOT EXISTS pgcrypto
GO
/****** tinyint: 0 to 255, as the register side expects ******/
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_type WHERE typname = 'tinyint') THEN
    CREATE DOMAIN tinyint AS smallint CHECK (VALUE BETWEEN 0 AND 255);
  END IF;
END $$
GO
/****** TR_CI: texts compared and sorted by Turkish rules without regard to ******/
-- letter case ('kilo' = 'KİLO', 'ışık' = 'IŞIK'; Ç after C, Ş after S), as the
-- registers' database always compared them.
CREATE COLLATION IF NOT EXISTS TR_CI (provider = icu, locale = 'tr-TR-u-ks-level2', deterministic = false)
GO
/****** GETDATE: the server's local date and time ******/
CREATE OR REPLACE FUNCTION GETDATE() RETURNS timestamp(3) LANGUAGE sql STABLE AS
$$ SELECT LOCALTIMESTAMP(3) $$
GO
/****** Text to whole numbers the way the file imports always converted them: ******/
-- blanks around the digits are allowed, a blank or empty text is 0, a sign is
-- allowed (a sign alone is 0), anything else (decimal point, tab, letters) is a conversion error,
-- and a value out of range is an overflow error. NULL stays NULL.
CREATE OR REPLACE FUNCTION CONV_BIGINT("@VALUE" text, "@TYPE" text DEFAULT 'bigint')
RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE t text; r numeric; lo numeric; hi numeric;
BEGIN
  IF "@VALUE" IS NULL THEN RETURN NULL; END IF;
  t := btrim("@VALUE", ' ');
  IF t = '' THEN RETURN 0; END IF;
  IF t !~ '^[+-]?[0-9]*$' THEN
    RAISE EXCEPTION USING MESSAGE = 'Conversion failed when converting the varchar value '''
      || "@VALUE" || ''' to data type ' || "@TYPE" || '.';
  END IF;
  IF t IN ('+', '-') THEN RETURN 0; END IF;
  r := t::numeric;
  lo := CASE "@TYPE" WHEN 'int' THEN -2147483648 WHEN 'smallint' THEN -32768
        WHEN 'tinyint' THEN 0 ELSE -9223372036854775808 END;
  hi := CASE "@TYPE" WHEN 'int' THEN 2147483647 WHEN 'smallint' THEN 32767
        WHEN 'tinyint' THEN 255 ELSE 9223372036854775807 END;
  IF r < lo OR r > hi THEN
    RAISE EXCEPTION USING MESSAGE = CASE "@TYPE"
      WHEN 'int' THEN 'The conversion of the varchar value ''' || "@VALUE" || ''' overflowed an int column.'
      WHEN 'smallint' THEN 'The conversion of the varchar value ''' || "@VALUE"
        || ''' overflowed an INT2 column. Use a larger integer column.'
      WHEN 'tinyint' THEN 'The conversion of the varchar value ''' || "@VALUE"
        || ''' overflowed an INT1 column. Use a larger integer column.'
      ELSE 'Error converting data type varchar to bigint.' END;
  END IF;
  RETURN r::bigint;
END $$
GO
CREATE OR REPLACE FUNCTION CONV_INT("@VALUE" text) RETURNS int LANGUAGE sql IMMUTABLE AS
$$ SELECT CONV_BIGINT("@VALUE", 'int')::int $$
GO
CREATE OR REPLACE FUNCTION CONV_SMALLINT("@VALUE" text) RETURNS smallint LANGUAGE sql IMMUTABLE AS
$$ SELECT CONV_BIGINT("@VALUE", 'smallint')::smallint $$
GO
/****** Text to float: blanks around allowed, blank is 0, plain decimal or ******/
-- exponent notation only (no NaN, Infinity, hex or underscores).
CREATE OR REPLACE FUNCTION CONV_FLOAT("@VALUE" text) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE t text;
BEGIN
  IF "@VALUE" IS NULL THEN RETURN NULL; END IF;
  t := btrim("@VALUE", ' ');
  IF t = '' THEN RETURN 0; END IF;
  IF t !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' THEN
    RAISE EXCEPTION USING MESSAGE = 'Error converting data type varchar to float.';
  END IF;
  RETURN t::double precision;
END $$
GO
/****** Text to decimal: blanks around allowed; unlike the whole numbers a ******/
-- blank text is an error, as it always was for decimal columns. The scale is
-- rounded to the target by the caller's cast.
CREATE OR REPLACE FUNCTION CONV_NUMERIC("@VALUE" text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE t text;
BEGIN
  IF "@VALUE" IS NULL THEN RETURN NULL; END IF;
  t := btrim("@VALUE", ' ');
  IF t !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$' THEN
    RAISE EXCEPTION USING MESSAGE = 'Error converting data type varchar to numeric.';
  END IF;
  RETURN t::numeric;
END $$
GO
/****** The same conversions for bulk imports: NULL where the strict one raises ******/
-- An import converts every field of a file in one statement and reports the
-- first bad field afterwards with the strict function's own text. The usual
-- field shapes are converted inline; any other text goes through the strict
-- function, so the two never disagree on a value or on what is an error.
CREATE OR REPLACE FUNCTION CONV_OR_NULL_SLOW("@VALUE" text, "@TYPE" text) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN CASE "@TYPE" WHEN 'int' THEN CONV_INT("@VALUE") ELSE CONV_FLOAT("@VALUE") END;
EXCEPTION WHEN OTHERS THEN
  RETURN NULL;
END $$
GO
-- The usual shape: blanks around at most 18 digits ('0' the most usual of all).
CREATE OR REPLACE FUNCTION CONV_INT_OR_NULL("@VALUE" text) RETURNS int LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN "@VALUE" IS NULL THEN NULL
              WHEN "@VALUE" = '0' THEN 0
              WHEN "@VALUE" ~ '^ *[0-9]+ *$' THEN
                CASE WHEN length("@VALUE") <= 9 THEN "@VALUE"::int
                     WHEN length("@VALUE") <= 18 AND "@VALUE"::bigint <= 2147483647 THEN "@VALUE"::bigint::int
                     ELSE CONV_OR_NULL_SLOW("@VALUE", 'int')::int END
              WHEN "@VALUE" ~ '^ *$' THEN 0
              ELSE CONV_OR_NULL_SLOW("@VALUE", 'int')::int END
$$
GO
-- The usual shape: blanks around digits with at most one point, at most 30 characters.
CREATE OR REPLACE FUNCTION CONV_FLOAT_OR_NULL("@VALUE" text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN "@VALUE" IS NULL THEN NULL
              WHEN length("@VALUE") > 30 THEN CONV_OR_NULL_SLOW("@VALUE", 'float')
              WHEN "@VALUE" ~ '^ *[0-9]+ *$' THEN "@VALUE"::double precision
              WHEN "@VALUE" ~ '^ *([0-9]+\.?[0-9]*|\.[0-9]+) *$' THEN "@VALUE"::double precision
              WHEN "@VALUE" ~ '^ *$' THEN 0
              ELSE CONV_OR_NULL_SLOW("@VALUE", 'float') END
$$
GO
