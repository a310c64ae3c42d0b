/*
 * Loads a UTF-16 file into memory as UTF-8 and writes UTF-8 text out as UTF-16. Loading clears the
 * previous document first, so a failed load leaves the object empty and marked as not loaded.
 * Saving works on the stored path and changes neither the document nor the flag.
 */
#include "Adapter/PrintXML.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "orvel/small_file.h"
#include "orvel/text.h"
#include "orvel/write_all.h"

namespace lumetra {

bool PrintXML::loadFile(const std::string& path) {
    loaded_ = false;
    document_.clear();
    // Regular files only: a FIFO or a device chosen as the file must not block the caller.
    const std::optional<std::string> bytes = orvel::readSmallFile(path, kMaxFileSize);
    if (!bytes) return false;
    std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    // Without a byte order mark the bytes count as little-endian. Either mark is cut off so that
    // it does not become the first character.
    auto order = orvel::text::ByteOrder::Little;
    if (body.size() >= 2 && body[0] == 0xFE && body[1] == 0xFF) {
        order = orvel::text::ByteOrder::Big;
        body = body.subspan(2);
    } else if (body.size() >= 2 && body[0] == 0xFF && body[1] == 0xFE) {
        body = body.subspan(2);
    }
    const auto units = orvel::text::utf16UnitsFromBytes(body, order);
    if (!units) return false;
    auto text = orvel::text::utf16ToUtf8(*units);
    if (!text) return false;
    document_ = std::move(*text);
    loaded_ = true;
    return true;
}

bool PrintXML::saveFile(const std::string& text) {
    const auto units = orvel::text::utf8ToUtf16(text);
    if (!units || path_.empty()) return false;
    const std::string bytes =
        "\xFF\xFE" + orvel::text::utf16UnitsToBytes(*units, orvel::text::ByteOrder::Little);

    // The temporary file sits beside the target, so the rename stays within one file system and
    // replaces the old file in one step.
    std::string temporary = path_ + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The data is synced before the rename, so the final name does not come to stand for bytes
    // still waiting to be written.
    bool written = ::fchmod(fd, 0600) == 0 && orvel::writeAll(fd, bytes) && ::fsync(fd) == 0;
    // A failed close can mean the data never reached the disk.
    written = (::close(fd) == 0) && written;
    if (!written || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace lumetra
