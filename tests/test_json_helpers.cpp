// The helpers that prepare web-service replies: MinifyJson, RemoveQuotes,
// FindPairByName, FixTurkishText and the parse that keeps members in order.
#include "exchange/JsonHelpers.h"

#include <gtest/gtest.h>

namespace {

QString U(const char16_t* s) { return QString::fromUtf16(s); }

}  // namespace

TEST(MinifyJson, Cases) {
  const struct {
    QString in, out;
  } cases[] = {
      {"", ""},
      {" { \"a\" : 1 ,\r\n\t\"b\": [ 1, 2 ] }\n", "{\"a\":1,\"b\":[1,2]}"},
      {"{\"title\": \"AHMET  YILMAZ A.Ş.\"}", "{\"title\":\"AHMET  YILMAZ A.Ş.\"}"},
      {"no quotes here at all", "noquoteshereatall"},
      // An escaped quote does not end the string: the blanks after it stay.
      {"{\"title\": \"ABC \\\"DEF\\\" GHI LTD\" , \"x\": 1}", "{\"title\":\"ABC \\\"DEF\\\" GHI LTD\",\"x\":1}"},
      // An escaped backslash ends its escape: the next quote closes the string.
      {"[\"a\\\\\" , \" b \"]", "[\"a\\\\\",\" b \"]"},
      // Unicode white space outside strings goes too, inside it stays.
      {U(u"{\u00A0\"a\u2028b\"\u2029:\u0085\u3000\"c\u00A0d\"}"), U(u"{\"a\u2028b\":\"c\u00A0d\"}")},
  };
  for (const auto& c : cases) EXPECT_EQ(MinifyJson(c.in), c.out) << c.in.toStdString();
}

TEST(MinifyJson, KeepsTheValueOfEveryJsonText) {
  const QString text = "{ \"alias\" : \"urn:mail:defaultpk@x.com\", \"title\" : \"A \\\" B  C\\\\\" }";
  const auto a = ParseJsonValue(text);
  const auto b = ParseJsonValue(MinifyJson(text));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ((*b)["title"], "A \" B  C\\");
}

TEST(RemoveQuotes, Cases) {
  EXPECT_EQ(RemoveQuotes("\"abc\""), "abc");
  EXPECT_EQ(RemoveQuotes("\"a\"b\"c\""), "abc");
  EXPECT_EQ(RemoveQuotes("plain"), "plain");
  EXPECT_EQ(RemoveQuotes(""), "");
  EXPECT_EQ(RemoveQuotes(JsonValueText(ordered_json("TO\"KEN"))), "TOKEN");
  EXPECT_EQ(RemoveQuotes(JsonValueText(ordered_json(12345))), "12345");
}

TEST(FindPairByName, Cases) {
  const auto v = ParseJsonValue("{\"Title\":\"upper\",\"title\":\"first\",\"alias\":null,\"title\":\"second\"}");
  ASSERT_TRUE(v);
  const JsonMember* title = FindPairByName(*v, "title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->second, "first");
  EXPECT_EQ(FindPairByName(*v, "Title")->second, "upper");
  ASSERT_NE(FindPairByName(*v, "alias"), nullptr);
  EXPECT_TRUE(FindPairByName(*v, "alias")->second.is_null());
  EXPECT_EQ(FindPairByName(*v, "TITLE"), nullptr);
  EXPECT_EQ(FindPairByName(*v, "identifier"), nullptr);
  EXPECT_EQ(FindPairByName(*ParseJsonValue("{}"), "title"), nullptr);
  EXPECT_EQ(FindPairByName(*ParseJsonValue("[1]"), "title"), nullptr);
}

TEST(ParseJsonValue, KeepsOrderAndRepeatsAndRefusesAnythingButOneValue) {
  const auto v = ParseJsonValue("{\"b\":1,\"a\":{\"x\":[1,{\"y\":2}]},\"b\":3}");
  ASSERT_TRUE(v);
  const std::vector<JsonMember>& members = v->get_ref<const ordered_json::object_t&>();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first, "b");
  EXPECT_EQ(members[1].first, "a");
  EXPECT_EQ(members[2].second, 3);
  EXPECT_EQ(members[1].second["x"][1]["y"], 2);
  for (const char* bad : {"", "{", "{\"a\":1}x", "{\"a\":1}{}", "nope", "<html></html>"})
    EXPECT_FALSE(ParseJsonValue(bad)) << bad;
  EXPECT_TRUE(ParseJsonValue("\"just a string\""));
}

TEST(FixTurkishText, Cases) {
  const struct {
    QString in, out;
  } cases[] = {
      {U(u"\u00C4\u00B0STANBUL"), U(u"\u0130STANBUL")},                    // Ä° -> İ
      {U(u"\u00C3\u2021ANKAYA"), U(u"\u00C7ANKAYA")},                      // Ã‡ -> Ç
      {U(u"I\u00C4\u00B1K \u00C4\u0178 \u00C4\u009E"), U(u"I\u0131K \u011F \u011E")},
      {U(u"\u00C3\u00BC\u00C3\u0153\u00C5\u0178\u00C5\u009E\u00C3\u00B6\u00C3\u2013\u00C3\u00A7"),
       U(u"\u00FC\u00DC\u015F\u015E\u00F6\u00D6\u00E7")},
      {U(u"\u00C3\u0087\u00C3\u009C\u00C3\u0096\u00C4\u009F\u00C5\u009F"),
       U(u"\u00C7\u00DC\u00D6\u011F\u015F")},
      // Letter case is ignored in the match: ä, ÿ and Œ count.
      {U(u"\u00E4\u00B1 \u00C4\u00FF \u00E3\u0152 \u00E5\u00FF"), U(u"\u0131 \u011F \u00DC \u015F")},
      // Only the control character 9E stands in rows 4 and 8, not ž.
      {U(u"\u00C5\u017E \u00C4\u017E"), U(u"\u00C5\u017E \u00C4\u017E")},
      {U(u"ÇAĞRI ÖZTÜRK A.Ş."), U(u"ÇAĞRI ÖZTÜRK A.Ş.")},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixTurkishText(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(FixTurkishText(FixTurkishText(c.in)), c.out) << "twice: " << c.in.toStdString();
  }
}

TEST(FixTurkishText, RepairsEveryLetterReadAsLatin1OrCodePage1254) {
  // The UTF-8 bytes of each letter, read one byte at a time, come back whole.
  const QString letters = U(u"ıİğĞüÜşŞöÖçÇ");
  for (const QChar c : letters) {
    const QByteArray utf8 = QString(c).toUtf8();
    const QString latin1 = QString::fromLatin1(utf8);
    EXPECT_EQ(FixTurkishText(latin1), QString(c)) << QString(c).toStdString();
  }
}

TEST(JsonHelpers, NestingDeeperThanTheLimitIsNoValue) {
  const auto nested = [](std::size_t depth) {
    return QString(qsizetype(depth), u'[') + QString(qsizetype(depth), u']');
  };
  EXPECT_TRUE(ParseJsonValue(nested(kMaxJsonDepth)));
  EXPECT_FALSE(ParseJsonValue(nested(kMaxJsonDepth + 1)));
  // A million deep: no value, and no recursion that deep anywhere.
  EXPECT_FALSE(ParseJsonValue(nested(1000000)));
  EXPECT_FALSE(ParseJsonValue("{\"a\": 1, \"b\": 2, \"t\": " + nested(1000000) + "}"));
}
