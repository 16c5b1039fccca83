/*
 * Runs all tests under one QApplication, offscreen unless QT_QPA_PLATFORM already names a
 * platform.
 */
#include "platform/SingleInstance.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // The process id makes each test run's instance name its own.
  instance::setNameSuffix(QStringLiteral("-test-%1").arg(QCoreApplication::applicationPid()));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
