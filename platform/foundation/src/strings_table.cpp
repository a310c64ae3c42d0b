// The old-style text form: entries "key" = "value"; (a lone "key"; maps the
// key to itself), quoted strings with C-like escapes and \Uxxxx code units,
// unquoted words of letters, digits and _$+/:.-, and comments.
#include "orvel/strings_table.h"

#include "orvel/plist.h"
#include "orvel/small_file.h"
#include "orvel/text.h"

namespace orvel {
namespace {

// 16 MiB, that is 16777216 bytes; a file of exactly that size is still read.
constexpr std::uintmax_t max_table_file_size = 16 << 20;

StringsResult failure(std::string message) {
  StringsResult r;
  r.error = std::move(message);
  return r;
}

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A single pass over the text: pos_ is the next unread byte and error_ holds the first failure,
// after which the loop in parse() ends. The parser keeps only a view, so the text must outlive it.
class OldStyleParser {
 public:
  explicit OldStyleParser(std::string_view text) : s_(text) {}

  StringsResult parse() {
    StringsTable table;
    // The comma runs the skipping before both tests, so trailing blanks or comments end the loop
    // without an error and an unterminated comment stops it. An empty text gives an empty table.
    while (skipSpaceAndComments(), !error_ && pos_ < s_.size()) {
      auto key = readString("key");
      if (!key) break;
      skipSpaceAndComments();
      std::optional<std::string> value;
      if (peek() == '=') {
        ++pos_;
        skipSpaceAndComments();
        value = readString("value");
        if (!value) break;
        skipSpaceAndComments();
      }
      if (peek() != ';') {
        fail("expected ';' after the entry \"" + *key + "\"");
        break;
      }
      ++pos_;
      // Copied, not moved, since the next line still needs the key itself.
      if (!value) value = *key;
      table.insert_or_assign(std::move(*key), std::move(*value));  // a repeated key keeps its last value
    }
    if (error_) return failure(*error_);
    StringsResult r;
    r.table = std::move(table);
    return r;
  }

 private:
  // The end of the text looks like a NUL byte, which no caller tests for, so checks for a quote,
  // digit or punctuation simply fail there.
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

  void fail(const std::string& message) {
    // Later failures may only follow from the first, so the first is the one reported.
    if (error_) return;
    size_t line = 1;
    for (size_t i = 0; i < pos_ && i < s_.size(); ++i) line += s_[i] == '\n';
    error_ = "line " + std::to_string(line) + ": " + message;
  }

  void skipSpaceAndComments() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (s_.substr(pos_, 2) == "//") {
        const size_t end = s_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? s_.size() : end + 1;
      } else if (s_.substr(pos_, 2) == "/*") {
        // The search starts past the opening two characters, so that the star of the opening
        // cannot also serve the closing. Without an end, pos_ stays at the opening and the message
        // names that line.
        const size_t end = s_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) {
          fail("unterminated comment");
          return;
        }
        pos_ = end + 2;
      } else {
        return;
      }
    }
  }

  std::optional<std::string> readString(const char* what) {
    if (peek() == '"') return readQuoted();
    // Slashes are word characters, so a//b is read whole: two slashes begin a comment only between
    // tokens.
    const size_t start = pos_;
    while (pos_ < s_.size() && isWordChar(s_[pos_])) ++pos_;
    if (pos_ == start) {
      fail(std::string("expected a ") + what);
      return std::nullopt;
    }
    return std::string(s_.substr(start, pos_ - start));
  }

  // Escaped UTF-16 code units are gathered so that a pair written as two
  // \U escapes becomes one character.
  std::optional<std::string> readQuoted() {
    const size_t start = pos_++;  // at the opening quote
    std::string out;
    std::u16string units;
    // Must run before anything else is added to out, or the gathered units would land after text
    // that follows them. A half of a surrogate pair left alone makes it fail.
    auto flushUnits = [&]() {
      if (units.empty()) return true;
      std::string why;
      auto utf8 = text::utf16ToUtf8(units, &why);
      units.clear();
      if (!utf8) {
        fail("bad \\U escape: " + why);
        return false;
      }
      out += *utf8;
      return true;
    };
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return flushUnits() ? std::optional(std::move(out)) : std::nullopt;
      if (c != '\\') {
        if (!flushUnits()) return std::nullopt;
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) break;
      const char e = s_[pos_++];
      if (e == 'U' || e == 'u') {
        unsigned unit = 0;
        int digits = 0;
        // Takes one to four digits and leaves a fifth as plain text: \U00e9a is U+00E9 followed by
        // the letter a.
        for (int v; digits < 4 && (v = hexValue(peek())) >= 0; ++digits, ++pos_)
          unit = unit * 16 + static_cast<unsigned>(v);
        if (digits == 0) {
          fail("\\U without hexadecimal digits");
          return std::nullopt;
        }
        // Not converted yet: \Ud83d\Ude00 is one character, U+1F600, only once both units are
        // here.
        units += static_cast<char16_t>(unit);
        continue;
      }
      if (!flushUnits()) return std::nullopt;
      if (e >= '0' && e <= '7') {
        unsigned v = static_cast<unsigned>(e - '0');
        // Up to two more digits: \351 gives 3*64 + 5*8 + 1 = 233, written below as the two UTF-8
        // bytes of U+00E9. Three digits reach 511, hence the check.
        for (int k = 0; k < 2 && peek() >= '0' && peek() <= '7'; ++k)
          v = v * 8 + static_cast<unsigned>(s_[pos_++] - '0');
        if (v > 0xFF) {
          fail("octal escape above \\377");
          return std::nullopt;
        }
        // Octal escapes name a byte of the Latin range.
        out += *text::utf32ToUtf8(std::u32string(1, static_cast<char32_t>(v)));
        continue;
      }
      switch (e) {
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'v':
          out += '\v';
          break;
        default:
          out += e;
          break;  // \" \' \\ and any other character stand for themselves
      }
    }
    pos_ = start;  // name the line where the string began
    fail("unterminated quoted string");
    return std::nullopt;
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::optional<std::string> error_;
};

// Decodes the file's text to UTF-8 by its byte-order mark (UTF-8 without one).
std::optional<std::string> decode(std::span<const std::uint8_t> bytes, std::string& error) {
  auto utf16 = [&](text::ByteOrder order) -> std::optional<std::string> {
    auto units = text::utf16UnitsFromBytes(bytes.subspan(2), order, &error);
    return units ? text::utf16ToUtf8(*units, &error) : std::nullopt;
  };
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return utf16(text::ByteOrder::Little);
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return utf16(text::ByteOrder::Big);
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) bytes = bytes.subspan(3);
  std::string s(bytes.begin(), bytes.end());
  std::string why;
  // The conversion serves only as a check and its result is dropped; the bytes are already the
  // wanted UTF-8.
  if (!text::utf8ToUtf16(s, &why)) {
    error = "not UTF-8 and no UTF-16 byte-order mark: " + why;
    return std::nullopt;
  }
  return s;
}

// A table kept as a property list must be a dictionary of strings.
StringsResult fromPlist(std::span<const std::uint8_t> bytes) {
  const auto r = readPlist(bytes);
  if (!r) return failure(r.error);
  const auto* dict = r.value->asDictionary();
  if (!dict) return failure("property list is not a dictionary");
  StringsTable table;
  for (const auto& [key, value] : *dict) {
    // One value of another kind rejects the whole table; nothing is skipped or converted.
    if (!value.asString()) return failure("value of \"" + key + "\" is not a string");
    table.emplace(key, *value.asString());
  }
  StringsResult out;
  out.table = std::move(table);
  return out;
}

// Runs on decoded text, so the byte-order mark is gone and UTF-16 files match as well. No valid
// old-style table starts with <, which is neither a quote, a word character nor the start of a
// comment.
bool looksLikePlist(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos &&
         (text.substr(start).starts_with("<?xml") || text.substr(start).starts_with("<plist"));
}

}  // namespace

StringsResult readStringsTable(std::span<const std::uint8_t> bytes) {
  // A binary property list is not text, so it has to be caught before decode().
  if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()).starts_with("bplist"))
    return fromPlist(bytes);
  std::string error;
  const auto text = decode(bytes, error);
  if (!text) return failure(error);
  if (looksLikePlist(*text)) return fromPlist(bytes);  // libxml2 reads the encoding itself
  return OldStyleParser(*text).parse();
}

StringsResult readStringsTable(std::string_view bytes) {
  return readStringsTable(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

StringsResult readStringsFile(const std::filesystem::path& path) {
  std::string error;
  const auto bytes = readSmallFile(path, max_table_file_size, &error);
  if (!bytes) return failure(error);
  auto r = readStringsTable(*bytes);
  // Only parse failures need the path: the messages of readSmallFile() already carry it.
  if (!r) r.error = path.string() + ": " + r.error;
  return r;
}

}  // namespace orvel
