#pragma once
// The editors read their lists, save and delete on a worker: a test shows the
// window or presses the button and waits until every read or write it started
// has been handled.
#include "definitions/EditorWriter.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// Two rows on every page of the program file, for register "R1".
inline constexpr char kProgramFileRows[] =
    "INSERT INTO POS_KREDI (Tus_No, Info) VALUES (1, 'A'), (2, 'B');"
    "INSERT INTO POS_VERGI (Dep_No, Oran, Ad, Gida) VALUES (1, 8, 'D1', true), (2, 18, 'D2', false);"
    "INSERT INTO POS_ETIKET_GRUP (ID, Grup_Adi, Grup_Sira) VALUES (1, 'G1', 1), (2, 'G2', 2);"
    "INSERT INTO POS_ETIKET (Tus_No, Barkod, Sicil_No, GRUP_ID) VALUES (1, '111', 'R1', 1), (2, '222', 'R1', 1);"
    "INSERT INTO POS_TERAZI (Tip, Bayrak, Kod, Miktar) VALUES ('G', 20, 5, 5), ('G', 21, 5, 5);"
    "INSERT INTO POS_KOORDINAT (Sicil_No, Tip, X1, Y1, X2, Y2, X3, Y3, Satir) VALUES "
    "('R1', 2, 1, 1, 1, 1, 1, 1, 10), ('R1', 3, 1, 1, 1, 1, 1, 1, 10);"
    "INSERT INTO POS_YEMEK_CEKI_KARTI_FIRMALARI (Firma_No, Firma, KREDINO) VALUES (1, 'F1', 5), (2, 'F2', 6)";

namespace testsupport {

inline bool WritesDone() {
  return QTest::qWaitFor([] { return definitions::EditorWriter::Running() == 0; }, 120000);
}

// Shows the window, then waits for the lists it reads on opening (if any).
inline void ShowAndWait(QWidget* window) {
  window->show();
  EXPECT_TRUE(WritesDone());
}

// Clicks the button, then waits for the write or read it started (if any;
// New reads the list again on the worker).
inline void Press(QPushButton* button) {
  button->click();
  EXPECT_TRUE(WritesDone());
}

}  // namespace testsupport
