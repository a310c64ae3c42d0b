// Network names, passwords and addresses for ad hoc networks.
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "PomeloWiFi/PomeloWiFi.h"
#include "orvel/text.h"

namespace PomeloSupports {

namespace {

// Makes three kinds of text that share no state: a network name from a model name and a GUID, a
// password from the kernel's random source, and a dotted address with some parts redrawn. The
// password and address functions answer with an empty string when they cannot do what was asked.
constexpr std::string_view kPasswordAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kMaxSsidCharacters = 32;

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool fillRandom(unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // getrandom may deliver fewer bytes than asked, so the loop goes on from where it stopped.
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::string makeAdhocSSID(std::optional<std::string_view> modelName,
                          const std::array<std::uint8_t, 16>& guid) {
    std::string name;
    for (char c : modelName.value_or(std::string_view{}))
        if (!isBlank(static_cast<unsigned char>(c))) name += c;
    // A model name that is missing or all blanks leaves nothing to show, so a fixed prefix stands
    // in.
    if (name.empty()) name = "OV";
    name += ' ';
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < 8; ++i) {
        // The subtraction wraps at 256. With guid[0] = 0x1A, guid[15] = 0x07 and guid[1] = 0x09
        // the difference is 0xFE, the XOR gives 0xE4, and its low four bits add the digit 4.
        const auto difference = static_cast<std::uint8_t>(guid[15 - i] - guid[i + 1]);
        name += kHex[(guid[i] ^ difference) & 15];
    }
    return name.substr(0, orvel::text::characterOffset(name, kMaxSsidCharacters));
}

std::string makeRandomPasswordWithLength(std::size_t length) {
    if (length > kMaxRandomPasswordLength) return {};
    std::string password;
    password.reserve(length);
    // Bytes at or above the largest multiple of the alphabet's size are drawn again, so that
    // every character is equally likely.
    constexpr unsigned kLimit = 256 - 256 % kPasswordAlphabet.size();
    // With 62 characters the limit is 248, so bytes 248 to 255 are dropped and each character
    // keeps four byte values.
    unsigned char buffer[64];
    while (password.size() < length) {
        if (!fillRandom(buffer, sizeof buffer)) return {};
        for (unsigned char b : buffer)
            if (b < kLimit && password.size() < length)
                password += kPasswordAlphabet[b % kPasswordAlphabet.size()];
    }
    return password;
}

std::string addressByRandomizeWithMaskRange(std::string_view address, std::size_t location,
                                            std::size_t length) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = address.find('.', start);
        parts.emplace_back(address.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Subtracting instead of adding avoids overflow. Of four parts, location 2 with length 2
    // passes, while location 3 with length 2 fails because 2 > 1.
    if (location > parts.size() || length > parts.size() - location) return {};
    for (std::size_t i = location; i < location + length; ++i) {
        std::string drawn;
        do {
            // Gives 2 to 254, and is drawn again while it equals the old part.
            drawn = std::to_string(std::rand() % 253 + 2);
        } while (drawn == parts[i]);
        parts[i] = drawn;
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "." : "") + parts[i];
    return joined;
}

}  // namespace PomeloSupports
