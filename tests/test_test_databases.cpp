// The test databases go at the end of their test, whoever is still connected.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

bool Exists(const QString& name) {
  db::Connection admin;
  admin.open(AdminConnStr("postgres"));
  return !admin.query("SELECT 1 FROM pg_database WHERE datname = ?", {name}).isEmpty();
}

}  // namespace

// A session the program's login may not end (the superuser's here; on a busy
// server an autovacuum worker's) does not keep a test database.
TEST(TestDatabases, GoWhileASessionTheProgramLoginMayNotEndIsOnThem) {
  REQUIRE_TEST_SERVER();
  db::Connection superuser;
  QString name;
  {
    TestDatabase t;
    name = t.name();
    superuser.open(AdminConnStr(name));
    superuser.exec("SELECT 1");
  }
  EXPECT_FALSE(Exists(name));
}

TEST(TestDatabases, DroppingOneThatIsNotThereIsNoError) {
  REQUIRE_TEST_SERVER();
  EXPECT_NO_THROW(DropDatabase("selvo_t_never_made"));
}
