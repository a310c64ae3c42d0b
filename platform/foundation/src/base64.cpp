/*
 * Turns bytes into base64 text on one unbroken line and reads such text back, skipping blanks and
 * line breaks. The encoder takes three bytes at a time, while the decoder collects six bits per
 * character and gives null for malformed text.
 */
#include "base64.h"

namespace orvel::detail {
namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

std::string base64Encode(const Data& data) {
  std::string out;
  // Rounds up to whole groups of four characters: 4 bytes reserve 8.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const unsigned v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (const size_t rest = data.size() - i) {
    // Missing bytes count as zero bits: the single byte 77 gives sextets 19 and 16, so "TQ==".
    const unsigned v = data[i] << 16 | (rest == 2 ? data[i + 1] << 8 : 0);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<Data> base64Decode(std::string_view text) {
  Data out;
  out.reserve(text.size() / 4 * 3);
  unsigned acc = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : text) {
    if (isSpace(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = sextet(c);
    // After the first '=' only blanks and more '=' may follow.
    if (v < 0 || padding) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      // Keeps just the bits not yet written, so acc never outgrows 12 bits.
      acc &= (1u << bits) - 1;
    }
  }
  // A lone sextet at the end (6 spare bits) cannot be a byte; more than two '=' is malformed.
  if (bits == 6 || padding > 2) return std::nullopt;
  return out;
}

}  // namespace orvel::detail
