/*
 * Sorts a failed import's error text by searching it for known English phrases of the database
 * server and client library, then puts the matching Turkish lead before it.
 */
#include "exchange/ImportOutcomeText.h"

#include <QStringList>

namespace exchange {

namespace {

// How the server and the client library word a connection that is gone.
const QStringList kConnectionLost = {
    QStringLiteral("terminating connection"),
    QStringLiteral("server closed the connection"),
    QStringLiteral("no connection to the server"),
    QStringLiteral("could not receive data from server"),
    QStringLiteral("could not send data to server"),
    QStringLiteral("connection to server"),
    QStringLiteral("could not connect to server"),
    QStringLiteral("SSL connection has been closed unexpectedly"),
    QStringLiteral("the database system is shutting down"),
    QStringLiteral("the database system is starting up"),
    QStringLiteral("the database system is in recovery mode"),
    QStringLiteral("Connection is not open"),
};

// How they word a file or value beyond what one call can hold.
const QStringList kTooLarge = {
    QStringLiteral("file length too large"),
    QStringLiteral("requested length too large"),
    QStringLiteral("invalid memory alloc request size"),
    QStringLiteral("out of memory"),
    QStringLiteral("string too long"),
};

// Case-insensitive substring match; the first phrase found is enough.
bool mentionsAny(const QString& text, const QStringList& phrases) {
  for (const QString& p : phrases)
    if (text.contains(p, Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

// Text that already has a lead comes back unchanged, so calling this twice never doubles it.
// Connection loss is checked first, so "server closed the connection: out of memory" gets the
// connection lead.
QString ImportOutcomeText(const QString& errorText) {
  if (errorText.startsWith(kConnectionLostLead) || errorText.startsWith(kFileTooLargeLead)) return errorText;
  if (mentionsAny(errorText, kConnectionLost)) return kConnectionLostLead + errorText;
  if (mentionsAny(errorText, kTooLarge)) return kFileTooLargeLead + errorText;
  return errorText;
}

}  // namespace exchange
