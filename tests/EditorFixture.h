#pragma once
// An editor window's test: a scripted prompter, the shared connection open
// on a fresh test database, the settings file in a folder of the test's own.
#include "TestSupport.h"
#include "dmMain.h"
#include "untGeneral.h"

#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

struct EditorDatabaseTest : ::testing::Test {
  TempDir dir;
  ScriptedPrompter prompter;
  TdmdPrj dataModule;
  std::unique_ptr<TestDatabase> t;

  // A fixture that adds to it calls this first and stops when it skipped.
  void SetUp() override {
    REQUIRE_TEST_SERVER();
    SetApplicationFolder(dir.path());
    t = std::make_unique<TestDatabase>();
    dataModule.ConnDB.open(t->connStr());
    dmdPrj = &dataModule;
  }
  void TearDown() override {
    dmdPrj = nullptr;
    SetApplicationFolder(QString());
  }
  db::Connection& c() { return t->conn(); }
};

}  // namespace testsupport
