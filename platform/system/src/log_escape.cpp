#include "orvel/log.h"

#include <cstdint>

#include "orvel/text.h"

namespace orvel {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// `\` and the letter, then the value in `digits` lowercase hexadecimal digits.
void appendEscape(std::string& out, char letter, std::uint32_t value, int digits) {
  out += '\\';
  out += letter;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

// How long the valid UTF-8 sequence at `at` is; 0 when the byte there starts none (a stray
// continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t validSequenceAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The backslash and the controls: C0, DEL and C1.
bool needsEscape(std::uint32_t code) {
  return code == '\\' || code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
}

void appendCodeEscape(std::string& out, std::uint32_t code) {
  if (code == '\\')
    out += "\\\\";
  else if (code < 0x80)
    appendEscape(out, 'x', code, 2);
  else if (code <= 0xFFFF)
    appendEscape(out, 'u', code, 4);
  else
    appendEscape(out, 'U', code, 8);
}

}  // namespace

std::string escapedForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = validSequenceAt(text, at);
    if (length == 0) {
      appendEscape(out, 'x', lead, 2);
      ++at;
      continue;
    }
    // Past ASCII only C1 is a control: C2 80 to C2 9F, whose second byte is the code point. Any
    // other sequence stands for a code point from U+00A0 up, which stays.
    const bool c2 = length == 2 && lead == 0xC2;
    const std::uint32_t code = length == 1 ? lead : c2 ? static_cast<unsigned char>(text[at + 1]) : 0xA0;
    if (needsEscape(code))
      appendCodeEscape(out, code);
    else
      out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

std::string escapedForLog(std::wstring_view text) {
  static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 here");
  std::string out;
  out.reserve(text.size());
  std::u32string plain;  // code points that stand as they are, written as UTF-8 together
  const auto writePlain = [&] {
    out += text::utf32ToUtf8Lossy(plain);
    plain.clear();
  };
  for (const wchar_t unit : text) {
    const auto code = static_cast<std::uint32_t>(unit);
    const bool codePoint = code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF);
    if (codePoint && !needsEscape(code)) {
      plain += static_cast<char32_t>(code);
      continue;
    }
    writePlain();
    appendCodeEscape(out, code);
  }
  writePlain();
  return out;
}

}  // namespace orvel
