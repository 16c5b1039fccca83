-- The program's own database login: it may log in and create databases, and
-- nothing more (no superuser, no right to read the server's files). Run by a
-- superuser with psql, in the database that should be handed over to the
-- login (or in "postgres" when there is none yet):
--   psql -v login=kovanta -v password=SECRET -d TELMA_VTB -f program-login.sql
-- "password" may be left out to keep the login's password as it is. When the
-- current database is not "postgres" or "master", it and every object of
-- its public schema become the login's.
SELECT format('CREATE ROLE %I LOGIN CREATEDB', :'login')
WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'login') \gexec
ALTER ROLE :"login" LOGIN CREATEDB NOSUPERUSER NOCREATEROLE NOREPLICATION NOBYPASSRLS;
\if :{?password}
ALTER ROLE :"login" PASSWORD :'password';
\endif
SELECT format('REVOKE %I FROM %I', r.rolname, :'login')
FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid
WHERE m.member = (SELECT oid FROM pg_roles WHERE rolname = :'login')
  AND r.rolname IN ('pg_read_server_files', 'pg_write_server_files', 'pg_execute_server_program') \gexec

SELECT current_database() NOT IN ('postgres', 'master') AS handover \gset
\if :handover
SELECT format('ALTER DATABASE %I OWNER TO %I', current_database(), :'login') \gexec
-- Tables and views (their indexes, identity sequences and row types follow),
-- free sequences, routines, domains and collations, but nothing that belongs
-- to an extension.
SELECT format('ALTER TABLE %s OWNER TO %I', c.oid::regclass, :'login')
FROM pg_class c
WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm', 'f')
  AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid AND d.deptype = 'e')
UNION ALL
SELECT format('ALTER SEQUENCE %s OWNER TO %I', c.oid::regclass, :'login')
FROM pg_class c
WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'S'
  AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid
                  AND d.deptype IN ('e', 'a', 'i'))
UNION ALL
SELECT format('ALTER ROUTINE %s OWNER TO %I', p.oid::regprocedure, :'login')
FROM pg_proc p
WHERE p.pronamespace = 'public'::regnamespace
  AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid AND d.deptype = 'e')
UNION ALL
SELECT format('ALTER DOMAIN %s OWNER TO %I', t.oid::regtype, :'login')
FROM pg_type t
WHERE t.typnamespace = 'public'::regnamespace AND t.typtype = 'd'
  AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_type'::regclass AND d.objid = t.oid AND d.deptype = 'e')
UNION ALL
SELECT format('ALTER COLLATION %I.%I OWNER TO %I', 'public', c.collname, :'login')
FROM pg_collation c
WHERE c.collnamespace = 'public'::regnamespace
  AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_collation'::regclass AND d.objid = c.oid AND d.deptype = 'e')
\gexec
\endif
