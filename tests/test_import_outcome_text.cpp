// Outcome texts of failed imports: a lost connection and a file too large
// get a Turkish lead before the server's own text; the import procedures'
// Turkish texts stay as they are.
#include "ConnectionOutage.h"
#include "TestSupport.h"
#include "exchange/ImportOutcomeText.h"
#include "exchange/ImportTriggers.h"
#include "platform/Database.h"

#include <gtest/gtest.h>

using namespace exchange;

TEST(ImportOutcomeText, LostConnectionsAndFilesTooLargeGetATurkishLead) {
  const struct {
    QString in, out;
  } cases[] = {
      {"terminating connection due to administrator command",
       "Veritabanı bağlantısı koptu: terminating connection due to administrator command"},
      {"server closed the connection unexpectedly This probably means the server terminated abnormally ()",
       "Veritabanı bağlantısı koptu: server closed the connection unexpectedly This probably means the server "
       "terminated abnormally ()"},
      {"no connection to the server", "Veritabanı bağlantısı koptu: no connection to the server"},
      {"file length too large", "Dosya çok büyük: file length too large"},
      {"/d/URUN.DAT İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :requested length too large",
       "Dosya çok büyük: /d/URUN.DAT İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :requested length too large"},
      {"invalid memory alloc request size 1073741824", "Dosya çok büyük: invalid memory alloc request size 1073741824"},
      // Already led, or worded by the import procedures: unchanged.
      {"Dosya çok büyük: file length too large", "Dosya çok büyük: file length too large"},
      {"HATA : CARI DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : invalid input syntax for type integer: \"x\"",
       "HATA : CARI DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : invalid input syntax for type integer: \"x\""},
      {"Cari Dosyası Bulunamadı.", "Cari Dosyası Bulunamadı."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportOutcomeText(c.in), c.out) << c.in.toStdString();
}

TEST(ImportOutcomeText, AnImportOverATerminatedConnectionSaysSoInTurkish) {
  REQUIRE_TEST_SERVER();
  testsupport::TestDatabase t;
  testsupport::TempDir data;
  testsupport::WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000342150\r\n");
  const int pid = t.conn().query("SELECT pg_backend_pid() AS p").value(0, "p").toInt();
  // The server ends the connection and refuses new ones while it restarts.
  db::Connection admin;
  admin.open(t.connStr());
  testsupport::RefusedConnections refused(t.name());
  testsupport::TerminateBackend(admin, pid);
  ImportTriggers triggers(t.conn(), data.path());
  const QString result = triggers.ImportDovizKurFile();
  EXPECT_TRUE(result.startsWith(kConnectionLostLead)) << result.toStdString();
  EXPECT_GT(result.size(), kConnectionLostLead.size());
}
