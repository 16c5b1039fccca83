#pragma once
// The rules of the register and POS credit-type editors, apart from their
// windows: what New proposes, what a save sends, what it refuses, and the
// fixed list of banks with their acquirer codes.
#include <QString>
#include <QVector>
#include <array>

namespace definitions {

// The number New proposes on every editor and page: one no row uses. One
// above the highest in use, or the lowest free one from the minimum up when
// the highest is the maximum; 1 (or the minimum, when higher) when none is in
// use. With every number from the minimum to the maximum in use, the maximum
// (which a save then refuses as used).
int ProposeFreeNumber(const QVector<int>& used, int maximum, int minimum = 0);

// True when every number from the minimum to the maximum is in use: New
// then proposes none and says so (NoFreeNumberText).
bool NoFreeNumber(const QVector<int>& used, int maximum, int minimum = 0);
// "<caption> için boş numara kalmadı: ..." naming the range.
QString NoFreeNumberText(const QString& caption, int maximum, int minimum = 0);

// The serial number as it is stored: the typed text without its blanks.
QString RegisterCodeFromInput(const QString& typed);

// One item of the credit-type editor's bank list: the name shown and the
// acquirer code a register stores for the bank of a card payment.
struct Bank {
  const char* name;  // UTF-8
  int code;
};
constexpr int kBankCount = 54;
// Item 0 is the empty item (code -1): no bank chosen.
extern const std::array<Bank, kBankCount> Banks;
QString BankName(int index);
// The first index whose code equals the given one; 0 (the empty item) when none does.
int FindBankIndex(int code);

// Why a credit type may not be saved, checked in this order (no bank chosen,
// then no credit number); empty when it may.
QString CreditTypeInputError(int bankIndex, int krediNo);

}  // namespace definitions
