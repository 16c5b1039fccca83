/*
 * Pure text and JSON helpers for the service's replies. MinifyJson and DecodeJsonEscapes walk the
 * text one UTF-16 unit at a time and track only whether they are inside a string or just after a
 * backslash. ParseJsonValue feeds the UTF-8 bytes to the library's event parser with
 * KeepAllMembers, which builds an ordered_json tree by hand so that repeated names survive.
 * FindPairByName then scans that tree's member vector for the first match. FixTurkishText runs
 * each kRepairs entry over the whole text in table order, and each pass builds a new string.
 */
#include "exchange/JsonHelpers.h"

#include <QByteArray>
#include <vector>

QString MinifyJson(const QString& text) {
  QString out;
  out.reserve(text.size());
  bool inString = false;
  bool escaped = false;
  // Quotes and backslashes are never halves of a surrogate pair, so the units are compared without
  // decoding.
  for (const QChar c : text) {
    // Inside a string every unit is copied, white space included; a text with an unclosed quote
    // keeps all of its rest unchanged.
    if (inString) {
      // escaped means the previous unit was an unescaped backslash. For a text holding a,
      // backslash, backslash, quote, the second backslash clears escaped, so that quote ends the
      // string.
      if (escaped)
        escaped = false;
      else if (c == u'\\')
        escaped = true;
      else if (c == u'"')
        inString = false;
      out.append(c);
      continue;
    }
    if (c == u'"') {
      inString = true;
      out.append(c);
    } else if (!c.isSpace()) {  // U+0009..000D, 0085, 00A0 and the Z* categories
      out.append(c);
    }
  }
  return out;
}

QString RemoveQuotes(const QString& text) {
  QString out = text;
  // Quotes inside values go too; a backslash before a quote is not honoured and stays.
  out.remove(u'"');
  return out;
}

const JsonMember* FindPairByName(const ordered_json& object, const QString& name) {
  // Arrays and scalars have no members.
  if (!object.is_object()) return nullptr;
  const std::string wanted = name.toStdString();
  // The object keeps repeated names; the first one counts.
  for (const auto& member : object.get_ref<const ordered_json::object_t&>())
    if (member.first == wanted) return &member;
  return nullptr;
}

namespace {

struct Repair {
  char16_t first, second, letter;
};

// Each pair is the UTF-8 form of the letter read one byte at a time: the
// first twelve as code page 1254 shows the bytes, the rest as ISO 8859-1.
constexpr Repair kRepairs[] = {
    {0x00C4, 0x00B1, 0x0131}, {0x00C4, 0x00B0, 0x0130}, {0x00C4, 0x0178, 0x011F},
    {0x00C4, 0x009E, 0x011E}, {0x00C3, 0x00BC, 0x00FC}, {0x00C3, 0x0153, 0x00DC},
    {0x00C5, 0x0178, 0x015F}, {0x00C5, 0x009E, 0x015E}, {0x00C3, 0x00B6, 0x00F6},
    {0x00C3, 0x2013, 0x00D6}, {0x00C3, 0x00A7, 0x00E7}, {0x00C3, 0x2021, 0x00C7},
    {0x00C3, 0x0087, 0x00C7}, {0x00C3, 0x009C, 0x00DC}, {0x00C3, 0x0096, 0x00D6},
    {0x00C4, 0x009F, 0x011F}, {0x00C5, 0x009F, 0x015F},
};

bool SameIgnoringCase(QChar a, char16_t b) { return a.toUpper() == QChar(b).toUpper(); }

}  // namespace

QString FixTurkishText(const QString& text) {
  QString current = text;
  // Each pass scans the output of the pass before it from left to right, so the table's order is
  // the order in which pairs are repaired.
  for (const Repair& r : kRepairs) {
    QString next;
    next.reserve(current.size());
    for (qsizetype i = 0; i < current.size(); ++i) {
      // Both units are compared by their upper-case forms, so any mix of case matches; the letter
      // put in is always the table's, whatever the input's case.
      if (i + 1 < current.size() && SameIgnoringCase(current[i], r.first) &&
          SameIgnoringCase(current[i + 1], r.second)) {
        next.append(QChar(r.letter));
        // The second unit is consumed, so matches never overlap: first, second, second becomes
        // letter, second.
        ++i;
      } else {
        next.append(current[i]);
      }
    }
    current = std::move(next);
  }
  return current;
}

namespace {

// Builds the value tree itself so that a name repeated within one object
// stays twice, in place (the library's own builder keeps one of them).
class KeepAllMembers : public nlohmann::json_sax<ordered_json> {
 public:
  explicit KeepAllMembers(ordered_json& root) : root_(root) {}

  // Each scalar event puts its value at the current place; returning true lets the parse go on.
  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(v); }
  bool number_unsigned(number_unsigned_t v) override { return add(v); }
  bool number_float(number_float_t v, const string_t&) override { return add(v); }
  bool string(string_t& v) override { return add(v); }
  // Returning false stops the parse, and sax_parse then returns false.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(ordered_json::object()); }
  bool key(string_t& v) override {
    // The name is kept until the next event, which is always that member's value.
    key_ = v;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(ordered_json::array()); }
  bool end_array() override { return close(); }
  // Any syntax error ends the parse with no value.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  ordered_json* place(ordered_json value) {
    // With the stack empty the value becomes the root; the strict parse admits only one.
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    ordered_json& parent = *stack_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<ordered_json::array_t&>();
      // Only the innermost open container, the stack's top, ever grows. The pointers lower on the
      // stack sit in containers that cannot grow until it closes, so they stay valid.
      items.push_back(std::move(value));
      return &items.back();
    }
    // The vector underneath the ordered map: appends even when the name exists.
    auto& members = parent.get_ref<ordered_json::object_t&>();
    members.emplace_back(key_, std::move(value));
    return &members.back().second;
  }
  bool add(ordered_json value) {
    place(std::move(value));
    return true;
  }
  bool open(ordered_json container) {
    // A reply nested deeper is no reply of the service's: the tree's copy,
    // print and removal would recurse that deep.
    if (stack_.size() >= kMaxJsonDepth) return false;
    stack_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    // The parser pairs every end with a start, so the stack is not empty here.
    stack_.pop_back();
    return true;
  }

  ordered_json& root_;
  std::vector<ordered_json*> stack_;
  std::string key_;
};

}  // namespace

std::optional<ordered_json> ParseJsonValue(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // An empty text gives no value without running the parser.
  if (bytes.isEmpty()) return std::nullopt;
  ordered_json root;
  KeepAllMembers builder(root);
  // The last argument asks for a strict parse: only white space may follow the one value, else the
  // result is false.
  const bool ok = ordered_json::sax_parse(bytes.begin(), bytes.end(), &builder,
                                          nlohmann::detail::input_format_t::json, true);
  if (!ok) return std::nullopt;
  return root;
}

QString JsonValueText(const ordered_json& value) {
  if (value.is_string())
    return u'"' + QString::fromStdString(value.get_ref<const std::string&>()) + u'"';
  // The dump is compact (indent -1) and keeps non-ASCII characters as they are (ensure_ascii
  // false). Invalid UTF-8 is replaced with U+FFFD rather than throwing.
  return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString DecodeJsonEscapes(const QString& text) {
  QString out;
  out.reserve(text.size());
  // Four hex digits from the position, as one UTF-16 unit.
  const auto hex4 = [&](qsizetype at, char16_t& unit) {
    if (at + 4 > text.size()) return false;
    unit = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
      const char16_t u = text.at(i).unicode();
      const int d = u >= '0' && u <= '9'   ? u - '0'
                    : u >= 'a' && u <= 'f' ? u - 'a' + 10
                    : u >= 'A' && u <= 'F' ? u - 'A' + 10
                                           : -1;
      if (d < 0) return false;
      unit = char16_t(unit * 16 + d);
    }
    return true;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A backslash as the last unit is copied as it is.
    if (c != u'\\' || i + 1 >= text.size()) {
      out.append(c);
      continue;
    }
    const QChar n = text.at(i + 1);
    char16_t unit = 0;
    switch (n.unicode()) {
      case u'"': case u'\\': case u'/': out.append(n); break;
      case u'b': out.append(u'\b'); break;
      case u'f': out.append(u'\f'); break;
      case u'n': out.append(u'\n'); break;
      case u'r': out.append(u'\r'); break;
      case u't': out.append(u'\t'); break;
      case u'u':
        if (!hex4(i + 2, unit)) {
          out.append(c);
          continue;
        }
        out.append(QChar(unit));
        // This together with the ++i below moves past all six units of the escape.
        i += 4;
        break;
      default:
        // For an unknown escape such as \x, the backslash is copied and the x is handled as a
        // plain unit on the next turn.
        out.append(c);
        continue;
    }
    ++i;
  }
  return out;
}

bool HasControlCharacters(const QString& text) {
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
        c.category() == QChar::Separator_Paragraph)
      return true;
  return false;
}
