/*
 * Decides whether this daemon serves a device by scanning the registration files in the settings'
 * folder. FindHandler first checks the protocol version, then reads each accepted file, splits it
 * into lines, parses them and compares protocol, vendor and product. An exact vendor and product
 * match ends the search at once, even if it names another daemon; a generic line with both IDs
 * zero is only remembered until the folder is exhausted. Files, lines and fields that fail a check
 * are passed over without an error.
 */
#include "HandlerMatcher.h"

#include "DaemonLog.h"
#include "orvel/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace nimbrel {

namespace {

// A handler line holds at most this many bytes before its line break; a longer
// one is passed over whole, so that no tail of it can read as a line of its own.
constexpr size_t kMaxLine = 1023;
constexpr size_t kMaxGuid = 511;
constexpr size_t kMaxProtocol = 63;
constexpr size_t kMaxCommand = 511;
// A registration file is a few lines; more is not read.
constexpr size_t kMaxFile = 256 * 1024;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Moves pos past the word it returns, so successive calls walk the line field by field; at the end
// of the line the word is empty.
std::string TakeWord(const std::string& line, size_t& pos) {
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    size_t start = pos;
    while (pos < line.size() && !IsSpace(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

bool ParseHex(const std::string& word, uint32_t& value) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(word.c_str(), &end, 16);
    // strtoul alone would accept a sign and stop quietly at the first bad character, so signs are
    // refused and the whole word must be consumed: "04b0" gives 1200, "04bz" fails. The upper
    // bound matters where unsigned long has 64 bits.
    if (*end != '\0' || errno != 0 || parsed > 0xFFFFFFFFul || word[0] == '-' || word[0] == '+') return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// The registration file's text, when the file may be trusted: a regular file
// owned by root (or the daemon's own user) that nobody else may write.
bool ReadTrustedFile(int folderFd, const char* name, uid_t trustedOwner, std::string& text) {
    // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps a FIFO of that name from
    // blocking the daemon before the regular-file test below rejects it.
    orvel::UniqueFd fd(openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return false;
    struct stat info {};
    // Tested on the open descriptor, so the file examined is the one read even if the name is
    // replaced meanwhile.
    bool trusted = fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
                   (info.st_uid == 0 || info.st_uid == trustedOwner) &&
                   (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    // An oversized file is read up to the cap (its first lines count), not refused.
    if (trusted) {
        text.resize(kMaxFile);
        ssize_t got = read(fd.get(), text.data(), text.size());
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    return trusted;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        size_t stop = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(pos, stop - pos);
        size_t content = line.find_first_of("\r\n");
        // The limit counts the bytes before the first CR or LF: 1023 are kept, 1024 drop the line.
        if ((content == std::string::npos ? line.size() : content) <= kMaxLine)
            lines.push_back(std::move(line));
        pos = stop;
    }
    return lines;
}

// Registration files are named "<something>.ini"; backups and disabled copies
// ("x.ini~", "x.ini.disabled", "x.ini.dpkg-old") are not read.
bool IsRegistrationFileName(const std::string& name) {
    constexpr std::string_view kSuffix = ".ini";
    return name.size() > kSuffix.size() && name.ends_with(kSuffix);
}

// Compares byte for character, with case; the cast through unsigned char keeps a byte like 0xE9 at
// 233 where a signed char would make it negative.
bool SameProtocol(const std::string& line, const std::wstring& device) {
    if (line.size() != device.size()) return false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (static_cast<wchar_t>(static_cast<unsigned char>(line[i])) != device[i]) return false;
    }
    return true;
}

}  // namespace

bool ParseHandlerLine(const std::string& line, HandlerLine& handler) {
    size_t pos = 0;
    handler = HandlerLine{};
    handler.guid = TakeWord(line, pos);
    if (handler.guid.empty() || handler.guid.size() > kMaxGuid) return false;
    if (!ParseHex(TakeWord(line, pos), handler.vendorId) || !ParseHex(TakeWord(line, pos), handler.productId))
        return false;
    handler.protocol = TakeWord(line, pos);
    if (handler.protocol.empty() || handler.protocol.size() > kMaxProtocol) return false;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    // The command is the rest of the line, inner blanks included: "G 04b0 0 $DSC /bin/a -x" gives
    // "/bin/a -x". With nothing after the protocol, pos equals the line size and substr returns an
    // empty command.
    size_t end = line.find_first_of("\r\n", pos);
    handler.command = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    return handler.command.size() <= kMaxCommand;
}

bool FindHandler(const HandlerSettings& settings, uint32_t vendorId, uint32_t productId, uint32_t version,
                 const std::vector<std::wstring>& protocols, std::string& command) {
    command.clear();
    // With an own version of 0x100, a device at 0x0F0 passes the loose test and fails the exact
    // one; 0x110 fails both.
    if (settings.requireExactVersion != 0 ? version != settings.protocolVersion
                                          : version > settings.protocolVersion)
        return false;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(settings.folder.c_str()), closedir);
    if (!folder) return false;
    std::wstring protocol = protocols.empty() || protocols[0].empty() ? L"$DSC" : protocols[0];
    bool result = false;
    bool genericTaken = false;
    while (dirent* entry = readdir(folder.get())) {
        if (!IsRegistrationFileName(entry->d_name)) continue;
        std::string text;
        if (!ReadTrustedFile(dirfd(folder.get()), entry->d_name, settings.trustedOwner, text)) continue;
        const std::string path = orvel::escapedForLog(settings.folder + "/" + entry->d_name);
        DebugLog("Nimbrel: MATCHING file %s", path.c_str());
        for (const std::string& line : SplitLines(text)) {
            HandlerLine handler;
            if (!ParseHandlerLine(line, handler)) continue;
            const std::string guid = orvel::escapedForLog(handler.guid);
            DebugLog("         MATCHING %s %08x %08x %s path=%s", guid.c_str(), handler.vendorId,
                     handler.productId, orvel::escapedForLog(handler.protocol).c_str(),
                     orvel::escapedForLog(handler.command).c_str());
            if (!SameProtocol(handler.protocol, protocol)) continue;
            DebugLog("         MATCHING, my protocol");
            const bool mine = handler.guid == settings.stackGuid;
            if (handler.vendorId == vendorId && handler.productId == productId) {
                DebugLog("         MATCHING, vid, pid are the same (%d,%d)", static_cast<int>(vendorId),
                         static_cast<int>(productId));
                // The first exact line decides, whichever daemon it names.
                command = handler.command;
                if (mine) DebugLog("         MATCHING, GUID is the same (%s)", guid.c_str());
                return mine;
            }
            if (handler.vendorId == 0 && handler.productId == 0) {
                DebugLog("         MATCHING, vid, pid are ZERO (generic)");
                // The first generic line of this daemon wins, but the scan goes on, since an exact
                // line further on still overrides it. readdir promises no sorted order, so file
                // names do not settle which of several candidates comes first.
                if (mine && !genericTaken) {
                    command = handler.command;
                    result = true;
                    genericTaken = true;
                    DebugLog("         MATCHING, GUID is the same (%s)  (generic)", guid.c_str());
                }
            }
        }
    }
    return result;
}

}  // namespace nimbrel
