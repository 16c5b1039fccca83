#pragma once
// Helpers that prepare the e-invoice web service's replies for use: white
// space removal before a parse, the parse itself, member lookup by name,
// quote removal and the repair of Turkish letters whose UTF-8 bytes were read
// as two single-byte characters. All are pure functions.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

using ordered_json = nlohmann::ordered_json;
// One member of a parsed object: its name and its value.
using JsonMember = std::pair<const std::string, ordered_json>;

// The text without white space outside double-quoted strings. Inside a
// string a backslash escapes the next character, so an escaped quote does
// not end the string.
QString MinifyJson(const QString& text);

// The text without any double quote.
QString RemoveQuotes(const QString& text);

// The object's first member with exactly that name (letter case counts), in
// the order of the parsed text; nullptr when there is none or the value is no
// object. The member belongs to the object.
const JsonMember* FindPairByName(const ordered_json& object, const QString& name);

// Turkish letters whose two UTF-8 bytes stand as two characters, repaired.
QString FixTurkishText(const QString& text);

// Exactly one JSON value covering the whole text, members kept in the order
// and number in which they stand (a repeated name stays twice); none when
// the text is not one JSON value or nests arrays and objects deeper than
// kMaxJsonDepth.
inline constexpr std::size_t kMaxJsonDepth = 64;
std::optional<ordered_json> ParseJsonValue(const QString& text);

// A value's text form: a string's own text between double quotes (not
// escaped), any other value's JSON text.
QString JsonValueText(const ordered_json& value);

// The text with every JSON string escape (\" \\ \/ \b \f \n \r \t \uXXXX,
// surrogate pairs included) replaced by the character it stands for,
// wherever it stands; anything else is left as it is. Used to mask a secret
// that a peer echoes escaped.
QString DecodeJsonEscapes(const QString& text);

// Whether the text holds a control character (which must never reach a
// request header).
bool HasControlCharacters(const QString& text);
