// The register message status list (SP_MESAJ_DURUM_LIST) as the history
// grows to 1,000, 100,000 and 1,000,000 messages with two responses each,
// beside its floor (the same rows read through the response key) and the list
// as it was first written (one ordered join over the whole history), whose
// rows it must equal.
#include "Bench.h"
#include "MessageListAsFirstWritten.h"
#include "TestSupport.h"

#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The same rows without any search: the 50 highest response keys, known
// beforehand, read through the primary key. Prepared once and run again, as
// the procedure's own statement is planned once per session.
constexpr const char* kFloor = R"(
  SELECT C.CASHREGISTERNO, M.CODE, M.STATUS, R.RESPONSE, M.DATECREATED, R.DATECREATED, R.DATEMODIFIED
  FROM SERVER_RESPONSE R
  JOIN SERVER_MESSAGE M ON M.SERVERMESSAGEID = R.SERVERMESSAGEID
  JOIN SERVER_CASHREGISTER C ON C.SERVERCASHREGISTERID = M.SERVERCASHREGISTERID
  WHERE R.SERVERRESPONSEID BETWEEN ? AND ?
  ORDER BY R.SERVERRESPONSEID DESC)";

// Grows the history to `messages` messages on 20 registers, two responses
// each, with set-based inserts.
void GrowHistory(db::Connection& c, int messages) {
  c.query("INSERT INTO SERVER_MESSAGE (SERVERCASHREGISTERID, CODE, STATUS, CASHREGISTERNO, DATECREATED) "
          "SELECT 1 + g % 20, (ARRAY[5, 6, 7, 8, 9, 11, 274, 282])[1 + g % 8], 2 + g % 3, 1 + g % 20, "
          "timestamp '2020-01-01' + g * interval '1 minute' "
          "FROM generate_series((SELECT count(*) + 1 FROM SERVER_MESSAGE)::int, ?) g",
          {messages}, 3600);
  c.query("INSERT INTO SERVER_RESPONSE (SERVERMESSAGEID, RESPONSE, DATECREATED, DATEMODIFIED) "
          "SELECT M.SERVERMESSAGEID, 'KASA ' || k, M.DATECREATED + k * interval '1 second', "
          "M.DATECREATED + k * interval '2 second' "
          "FROM SERVER_MESSAGE M, generate_series(1, 2) k "
          "WHERE M.SERVERMESSAGEID > coalesce((SELECT max(SERVERMESSAGEID) FROM SERVER_RESPONSE), 0) "
          "ORDER BY M.SERVERMESSAGEID, k",
          {}, 3600);
  c.exec("VACUUM ANALYZE SERVER_MESSAGE", 3600);
  c.exec("VACUUM ANALYZE SERVER_RESPONSE", 3600);
}

}  // namespace

BENCH("message list: SP_MESAJ_DURUM_LIST at 1,000 / 100,000 / 1,000,000 messages") {
  BENCH_REQUIRE_SERVER();
  testsupport::TestDatabase t;
  auto& c = t.conn();
  testsupport::AddRegisters(c, 20);
  c.exec(testsupport::kMessageListAsFirstWritten);
  const qint64 server = c.query("SELECT pg_backend_pid()").rows[0][0].toLongLong();
  for (const int messages : {1000, 100000, 1000000}) {
    GrowHistory(c, messages);
    const int top = c.query("SELECT max(SERVERRESPONSEID) FROM SERVER_RESPONSE").rows[0][0].toInt();

    const QStringList first = testsupport::Rows(c, "SELECT * FROM mesaj_durum_list_ilk()");
    const QStringList now = testsupport::Rows(c, "SELECT * FROM SP_MESAJ_DURUM_LIST()");
    if (now != first || now.size() != 50)
      std::printf("   WRONG RESULT at %d messages: the rows differ from the list as first written\n", messages);

    QSqlQuery floorQuery(c.handle());
    floorQuery.setForwardOnly(true);
    floorQuery.prepare(QString::fromLatin1(kFloor));
    floorQuery.addBindValue(top - 49);
    floorQuery.addBindValue(top);
    const auto floor = [&] {
      if (!floorQuery.exec()) throw std::runtime_error("the floor's statement failed");
      while (floorQuery.next())
        for (int i = 0; i < 7; ++i) (void)floorQuery.value(i);
    };
    const bench::Pairs list = bench::alternate(21, [&] { c.callProc("SP_MESAJ_DURUM_LIST"); }, floor, {server});
    std::vector<double> old;
    for (int i = 0; i < (messages >= 1000000 ? 3 : 7); ++i)
      old.push_back(bench::secondsOf([&] { c.query("SELECT * FROM mesaj_durum_list_ilk()", {}, 600); }));
    const std::string label = "message list: " + std::to_string(messages) + " messages, ";
    // The floor: the same rows by key.
    bench::reportPairs(label, "SP_MESAJ_DURUM_LIST", "floor", list, "", "ms", 1000);
    bench::reportRuns(label + "list as first written", old, "ms", 1000);
  }
}
