// File references, file URLs and the UTF-16 copy of a path.
#include "FNFileUtils.h"

#include <sys/stat.h>

namespace storage {

namespace {

// Shared by both URL directions. Its sizeof counts the terminator, hence the minus one where the
// prefix is cut off.
constexpr char kFileScheme[] = "file://";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Bytes a path may keep unescaped in a URL.
bool IsPlainUrlByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

// lstat makes a symbolic link itself the referenced item, not its target. On failure ref is left
// untouched.
bool GetFSRefForPath(const FNWideString& path, FNFileRef& ref) {
    FNString native = NativePath(path);
    struct stat info {};
    if (native.IsEmpty() || ::lstat(native.Text(), &info) != 0) return false;
    ref.path = path;
    ref.device = info.st_dev;
    ref.inode = info.st_ino;
    return true;
}

FNWideString PathFromFSRef(const FNFileRef& ref) {
    FNString native = NativePath(ref.path);
    struct stat info {};
    if (native.IsEmpty() || ::lstat(native.Text(), &info) != 0) return FNWideString();
    // Another item now at that place is not the referenced one.
    if (info.st_dev != ref.device || info.st_ino != ref.inode) return FNWideString();
    return ref.path;
}

std::optional<std::string> CreateURLForPath(const FNWideString& path) {
    FNString native = NativePath(path);
    if (native.IsEmpty()) return std::nullopt;
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = kFileScheme;
    if (native.CharAt(0) != '/') url += '/';  // a relative path is not a file URL; it is taken from the root
    for (int32_t i = 0; i < native.Length(); ++i) {
        // Unsigned, because a negative char would make the shifted table index negative.
        auto c = static_cast<unsigned char>(native.CharAt(i));
        if (IsPlainUrlByte(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    if (url.back() != '/') url += '/';
    return url;
}

FNWideString PathFromURL(const std::string& url) {
    std::string rest;
    if (url.rfind(kFileScheme, 0) != 0) return FNWideString();
    rest = url.substr(sizeof kFileScheme - 1);
    // Nine characters are "localhost" alone; the slash after it stays as the start of the path.
    if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return FNWideString();  // another host
    std::string bytes;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            bytes += rest[i];
            continue;
        }
        // Both digits must lie inside the text, so a URL ending in "%4" is refused.
        int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        int low = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
        // %00 is refused too, since a zero byte would cut the path short when it is converted from
        // a C string below.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return FNWideString();
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    while (bytes.size() > 1 && bytes.back() == '/') bytes.pop_back();
    // The loop above stops at one character, so the root stays "/" rather than becoming empty.
    return FNWideString(bytes.c_str());
}

// The capacity counts units including the terminator: a text of 3 characters needs 4. When it is
// too small, nothing is written.
bool CopyTextToUTF16(const FNWideString& text, char16_t* units, size_t capacity) {
    size_t length = static_cast<size_t>(text.Length());
    if (units == nullptr || capacity < length + 1) return false;
    for (size_t i = 0; i < length; ++i)
        units[i] =
            static_cast<char16_t>(static_cast<uint32_t>(text.CharAt(static_cast<int32_t>(i))) & 0xFFFF);
    units[length] = 0;
    return true;
}

}  // namespace storage
