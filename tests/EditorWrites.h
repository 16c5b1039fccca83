#pragma once
// The editors save and delete on a worker: a test presses the button and
// waits until every write it started has been handled.
#include "definitions/EditorWriter.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace testsupport {

inline bool WritesDone() {
  return QTest::qWaitFor([] { return definitions::EditorWriter::Running() == 0; }, 120000);
}

// Clicks the button, then waits for the write it started (if any).
inline void Press(QPushButton* button) {
  button->click();
  EXPECT_TRUE(WritesDone());
}

}  // namespace testsupport
