/*
 * Converts between UTF-8, UTF-16 and UTF-32, packs UTF-16 units to and from bytes, reads leading
 * integers and escapes XML. A conversion pairs one decoder, which turns input units into a single
 * code point, with one encoder. The decoders do all the checking and the encoders none, so a code
 * point must come from a decoder or be known valid. A decoder moves the index only on success; the
 * strict loop gives up on failure, while the lossy one relies on the unmoved index to step over a
 * single unit.
 */
#include "orvel/text.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace orvel::text {
namespace {

bool fail(std::string* error, std::string message, size_t at) {
  if (error) *error = message + " at code unit " + std::to_string(at);
  return false;
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one code point starting at in[i]; advances i. Rejects overlong forms,
// surrogates and values past U+10FFFF.
bool nextUtf8(std::string_view in, size_t& i, char32_t& out, std::string* error) {
  // i stays here until the whole sequence has passed, as convertLossy() counts on. For E2 82 AC
  // the payload bits gather as 0x2, 0x82, 0x20AC.
  const size_t start = i;
  const auto b0 = static_cast<unsigned char>(in[i]);
  if (b0 < 0x80) {
    out = b0;
    ++i;
    return true;
  }
  int extra;
  // The least code point that needs this length: C0 80 yields 0, below 0x80, and is refused as
  // overlong.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, out = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, out = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, out = b0 & 0x07;
  } else {
    return fail(error, "invalid UTF-8 lead byte", start);
  }
  // The subtraction cannot wrap, since callers pass i below in.size(); the check keeps the loop
  // below from reading past the end.
  if (in.size() - i - 1 < static_cast<size_t>(extra)) return fail(error, "truncated UTF-8 sequence", start);
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(in[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80)
      return fail(error, "invalid UTF-8 continuation byte", start + static_cast<size_t>(k));
    out = (out << 6) | (b & 0x3F);
  }
  if (out < min) return fail(error, "overlong UTF-8 sequence", start);
  if (isSurrogate(out)) return fail(error, "UTF-8 encoded surrogate", start);
  if (out > 0x10FFFF) return fail(error, "code point above U+10FFFF", start);
  i += static_cast<size_t>(extra) + 1;
  return true;
}

bool nextUtf16(std::u16string_view in, size_t& i, char32_t& out, std::string* error) {
  const char16_t u = in[i];
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
      return fail(error, "unpaired high surrogate", i);
    out = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[i + 1] - 0xDC00);
    i += 2;
    return true;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return fail(error, "unpaired low surrogate", i);
  out = u;
  ++i;
  return true;
}

bool nextUtf32(std::u32string_view in, size_t& i, char32_t& out, std::string* error) {
  out = in[i];
  if (isSurrogate(out)) return fail(error, "surrogate code point in UTF-32", i);
  if (out > 0x10FFFF) return fail(error, "code point above U+10FFFF", i);
  ++i;
  return true;
}

// Takes a code point as valid without checking. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void putUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void putUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // Leaves 20 bits, ten for each half: 0x1F600 becomes 0xF600, giving D83D (0x3D) and DE00
    // (0x200).
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

void putUtf32(std::u32string& out, char32_t c) { out += c; }

// Every conversion is one decoder over the input and one encoder into the output.
template <typename Out, typename In, typename Next, typename Put>
std::optional<Out> convert(In in, Next next, Put put, std::string* error) {
  Out out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    char32_t c;
    if (!next(in, i, c, error)) return std::nullopt;
    put(out, c);
  }
  return out;
}

// The same, with U+FFFD for each unit that starts no valid character; stops before the
// character that would take the result past max_units.
template <typename Out, typename In, typename Next, typename Put>
Out convertLossy(In in, Next next, Put put, size_t max_units = SIZE_MAX) {
  Out out;
  out.reserve(std::min(in.size(), max_units));
  for (size_t i = 0; i < in.size();) {
    char32_t c;
    if (!next(in, i, c, nullptr)) {
      c = 0xFFFD;
      // One unit only, so that decoding resumes at the very next one: E2 82 41 gives two U+FFFD
      // and then A.
      ++i;
    }
    // The length of a character is known only after encoding, so it is added, measured and taken
    // back whole if too long. With a limit of 4 bytes, characters of 1, 2 and 3 bytes leave 3
    // bytes.
    const size_t before = out.size();
    put(out, c);
    if (out.size() > max_units) {
      out.resize(before);
      break;
    }
  }
  return out;
}

}  // namespace

std::optional<std::u16string> utf8ToUtf16(std::string_view in, std::string* error) {
  return convert<std::u16string>(in, nextUtf8, putUtf16, error);
}

std::optional<std::string> utf16ToUtf8(std::u16string_view in, std::string* error) {
  return convert<std::string>(in, nextUtf16, putUtf8, error);
}

std::optional<std::u32string> utf8ToUtf32(std::string_view in, std::string* error) {
  return convert<std::u32string>(in, nextUtf8, putUtf32, error);
}

std::optional<std::string> utf32ToUtf8(std::u32string_view in, std::string* error) {
  return convert<std::string>(in, nextUtf32, putUtf8, error);
}

std::optional<std::u32string> utf16ToUtf32(std::u16string_view in, std::string* error) {
  return convert<std::u32string>(in, nextUtf16, putUtf32, error);
}

std::optional<std::u16string> utf32ToUtf16(std::u32string_view in, std::string* error) {
  return convert<std::u16string>(in, nextUtf32, putUtf16, error);
}

// The limit counts bytes of the result, not units of the input, and never splits a character.
std::string utf16ToUtf8Lossy(std::u16string_view in, std::size_t max_bytes) {
  return convertLossy<std::string>(in, nextUtf16, putUtf8, max_bytes);
}

std::u16string utf8ToUtf16Lossy(std::string_view in) {
  return convertLossy<std::u16string>(in, nextUtf8, putUtf16);
}

std::u32string utf8ToUtf32Lossy(std::string_view in) {
  return convertLossy<std::u32string>(in, nextUtf8, putUtf32);
}

std::string utf32ToUtf8Lossy(std::u32string_view in) {
  return convertLossy<std::string>(in, nextUtf32, putUtf8);
}

std::u16string utf32ToUtf16Lossy(std::u32string_view in) {
  return convertLossy<std::u16string>(in, nextUtf32, putUtf16);
}

bool isValidUtf8(std::string_view in) {
  for (size_t i = 0; i < in.size();) {
    char32_t c;
    if (!nextUtf8(in, i, c, nullptr)) return false;
  }
  return true;
}

// Only joins bytes: halves of surrogate pairs are not checked here, that is left to the
// conversions. An empty span gives an empty string.
std::optional<std::u16string> utf16UnitsFromBytes(std::span<const std::uint8_t> bytes, ByteOrder order,
                                                  std::string* error) {
  if (bytes.size() % 2) {
    fail(error, "odd byte count for UTF-16", bytes.size());
    return std::nullopt;
  }
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    // Little-endian 3D D8 gives hi = D8 and lo = 3D, so the unit D83D.
    const unsigned hi = order == ByteOrder::Big ? bytes[2 * i] : bytes[2 * i + 1];
    const unsigned lo = order == ByteOrder::Big ? bytes[2 * i + 1] : bytes[2 * i];
    out[i] = static_cast<char16_t>(hi << 8 | lo);
  }
  return out;
}

// Adds no byte-order mark and checks no surrogates, so utf16UnitsFromBytes() with the same order
// restores the units exactly.
std::string utf16UnitsToBytes(std::u16string_view units, ByteOrder order) {
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += order == ByteOrder::Big ? hi : lo;
    out += order == ByteOrder::Big ? lo : hi;
  }
  return out;
}

// Skips blanks, takes one optional sign and stops at the first non-digit: " -12abc" gives -12.
// Without digits the result is 0, and values beyond int are held at its nearest end.
int leadingDecimal(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // One past the int range, so that both ends can be told apart from an overflow.
  constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Held at 2147483648 at each step, so value * 10 cannot overflow however many digits follow.
    // Negated, that is exactly INT_MIN; the positive case is cut to INT_MAX.
    value = std::min(value * 10 + (text[at] - '0'), limit);
  }
  if (negative) return static_cast<int>(std::max(-value, static_cast<long long>(INT_MIN)));
  return static_cast<int>(std::min(value, static_cast<long long>(INT_MAX)));
}

namespace {

std::optional<std::string> escapedXml(std::string_view in, bool quoted, std::string* error) {
  // Comes first because the loop below copies bytes of 0x80 and above without looking at them, and
  // the search for three-byte forms relies on whole characters.
  if (!isValidUtf8(in)) {
    if (error) *error = "string is not valid UTF-8";
    return std::nullopt;
  }
  if (in.find("\xef\xbf\xbe") != std::string_view::npos ||
      in.find("\xef\xbf\xbf") != std::string_view::npos) {
    if (error) *error = "string holds U+FFFE or U+FFFF, which XML cannot carry";
    return std::nullopt;
  }
  std::string out;
  out.reserve(in.size());
  for (const char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        // An XML parser turns a literal carriage return into a newline, so only the reference
        // preserves it.
        out += "&#13;";
        break;
      case '"':
        // A quote could end an attribute value, but means nothing special in element text.
        out += quoted ? "&quot;" : "\"";
        break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n') {
          if (error)
            *error = "string holds control character " + std::to_string(c) + ", which XML cannot carry";
          return std::nullopt;
        }
        out += ch;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> escapedXmlText(std::string_view in, std::string* error) {
  return escapedXml(in, false, error);
}

std::optional<std::string> escapedXmlAttribute(std::string_view in, std::string* error) {
  return escapedXml(in, true, error);
}

std::string unescapedXmlText(std::string_view in) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#13;", '\r'}};
  std::string out;
  out.reserve(in.size());
  // A single pass that never looks again at what it wrote: &amp;lt; becomes &lt;, not <.
  for (std::size_t i = 0; i < in.size();) {
    bool replaced = false;
    if (in[i] == '&') {
      for (const auto& [entity, character] : kEntities) {
        if (in.substr(i, entity.size()) == entity) {
          out += character;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    // An ampersand that begins none of the listed entities is kept as it is, other numeric
    // references included.
    if (!replaced) out += in[i++];
  }
  return out;
}

}  // namespace orvel::text
