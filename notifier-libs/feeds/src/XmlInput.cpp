#include "XmlInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "OvRSSLib/Q7R3XmlNode.h"
#include "orvel/log.h"
#include "orvel/xml_error.h"

namespace Q7R3RSSLib {

bool OpenDocument(const Q7R3String& path, BoundedFile& file, std::string& name) {
    name.assign(path.begin(), path.end());
    if (name.empty() || name.find('\0') != std::string::npos) {
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: no usable file path given");
        return false;
    }
    std::string error;
    file.fd = orvel::openSmallFile(name, Q7R3XmlFile::kMaximumFileBytes, &error);
    struct stat info {};
    if (file.fd && ::fstat(file.fd.get(), &info) != 0) error = "cannot read it";
    if (!error.empty()) {
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: " + name + ": " + error);
        return false;
    }
    file.size = file.left = static_cast<std::uintmax_t>(info.st_size);
    return true;
}

bool RewindBounded(BoundedFile& file) {
    file.startSize = 0;
    const std::uintmax_t at = file.size - file.left;
    if (file.aheadAt == 0 && at == file.aheadEnd) {
        file.aheadStart = 0;
        return true;
    }
    if (::lseek(file.fd.get(), 0, SEEK_SET) != 0) return false;
    file.left = file.size;
    file.aheadStart = file.aheadEnd = 0;
    return true;
}

namespace {

// Reads up to `wanted` bytes of the file into `buffer`, within the size it was checked at.
ssize_t ReadFromFile(BoundedFile& file, char* buffer, std::size_t wanted) {
    wanted = static_cast<std::size_t>(std::min<std::uintmax_t>(file.left, wanted));
    if (wanted == 0) return 0;
    for (;;) {
        const ssize_t got = ::read(file.fd.get(), buffer, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        file.left -= static_cast<std::uintmax_t>(got);
        return got;
    }
}

}  // namespace

int ReadBounded(void* context, char* buffer, int length) {
    auto* file = static_cast<BoundedFile*>(context);
    // At the end the last piece stays as it is, for a parse from the start again.
    if (length <= 0 || (file->aheadStart == file->aheadEnd && file->left == 0)) return 0;
    const auto wanted = static_cast<std::size_t>(length);
    ssize_t got;
    if (file->aheadStart == file->aheadEnd && wanted >= BoundedFile::kReadAhead) {
        got = ReadFromFile(*file, buffer, wanted);
    } else {
        if (file->aheadStart == file->aheadEnd) {
            // No larger than the file: a small document costs no more memory than its size.
            if (!file->ahead) {
                file->aheadSize =
                    static_cast<std::size_t>(std::min<std::uintmax_t>(file->left, BoundedFile::kReadAhead));
                file->ahead = std::make_unique_for_overwrite<char[]>(file->aheadSize);
            }
            file->aheadAt = file->size - file->left;
            const ssize_t filled = ReadFromFile(*file, file->ahead.get(), file->aheadSize);
            if (filled < 0) return -1;
            file->aheadStart = 0;
            file->aheadEnd = static_cast<std::size_t>(filled);
        }
        const std::size_t handed = std::min(wanted, file->aheadEnd - file->aheadStart);
        std::memcpy(buffer, file->ahead.get() + file->aheadStart, handed);
        file->aheadStart += handed;
        got = static_cast<ssize_t>(handed);
    }
    if (got < 0) return -1;
    for (ssize_t i = 0; i < got && file->startSize < file->start.size(); ++i)
        file->start[file->startSize++] = static_cast<std::uint8_t>(buffer[i]);
    return static_cast<int>(got);
}

void KeepFirstError(void* context, xmlErrorPtr error) {
    auto* first = static_cast<FirstError*>(context);
    if (first->seen || error == nullptr || error->level < XML_ERR_ERROR) return;
    first->seen = true;
    // snprintf, not std::to_string: its digit table would be exported as a unique symbol.
    char line[32];
    std::snprintf(line, sizeof line, "line %d: ", error->line);
    const auto start = first->file ? std::span(first->file->start.data(), first->file->startSize)
                                   : std::span<const std::uint8_t>();
    first->message = std::string(line) + orvel::xmlErrorText(error, start, "not well-formed");
}

}  // namespace Q7R3RSSLib
