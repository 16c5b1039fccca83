// A padded line whose read fields are all blank is no record, whatever the
// line end: no cashier 0, no product without a barcode, no customer without
// a code.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct BlankCase {
  int type;
  const char* file;
  QString line;
  const char* count;  // rows the import would have made of the line
};

}  // namespace

TEST(BlankRecords, APaddedLineOfBlankFieldsIsNoRecord) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  auto& c = t.conn();
  AddRegisters(c, 1);
  const BlankCase cases[] = {
      {109, "KASIYER.DAT", u'K' + QString(39, u' '), "SELECT count(*) FROM POS_KASIYER"},
      {107, "URUN.DAT", u'0' + QString(62, u' '), "SELECT count(*) FROM POS_URUN"},
      {123, "URUN.DAT", u'0' + QString(62, u' '), "SELECT count(*) FROM POS_TEKURUN"},
      {108, "CARI.DAT", u'C' + QString(140, u' '), "SELECT count(*) FROM POS_CARI"},
  };
  for (const BlankCase& k : cases) {
    for (const char* eol : {"\n", "\r\n"}) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(k.file, eol == QString("\n") ? "LF" : "CR LF").toStdString());
      ASSERT_EQ(ImportLines(c, dir.file(k.file), k.type, {k.line, k.line}, eol), "");
      EXPECT_EQ(Rows(c, k.count), QStringList({"0"}));
    }
  }
}
