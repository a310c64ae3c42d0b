/*
 * Builds one line of text from what is known about an operation and appends it to a file. While an
 * operation is being answered, key=value pieces are gathered in its record; write then formats the
 * record and hands the line to the file in one call. Until open has succeeded, write does nothing.
 */
#include "OperationLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace camsim {

namespace {
std::string hex(const char* format, uint32_t value) {
    // The longest text made here is 0xFFFFFFFF, ten characters and a terminator.
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
}  // namespace

void OperationRecord::add(std::string_view key, std::string_view value) {
    // Each piece brings its own leading space, so formatRecord can put the fields straight after
    // the response.
    fields += ' ';
    fields += key;
    fields += '=';
    fields += value;
}

void OperationRecord::addNumber(std::string_view key, uint64_t value) { add(key, std::to_string(value)); }
void OperationRecord::addHex8(std::string_view key, uint32_t value) { add(key, hex("0x%02X", value)); }
void OperationRecord::addHex16(std::string_view key, uint32_t value) { add(key, hex("0x%04X", value)); }
void OperationRecord::addHex32(std::string_view key, uint32_t value) { add(key, hex("0x%08X", value)); }

std::string formatRecord(const OperationRecord& record) {
    std::string line =
        "op=" + hex("0x%04X", record.op) + " tid=" + std::to_string(record.transaction) + " params=";
    for (size_t i = 0; i < record.params.size(); ++i) {
        if (i) line += ',';
        line += hex("0x%08X", record.params[i]);
    }
    if (record.params.empty()) line += '-';
    line += " response=";
    line += record.response ? hex("0x%04X", *record.response) : "none";
    line += record.fields;
    return line;
}

bool OperationLog::open(const std::string& path, std::string& error) {
    // With O_APPEND each line lands at the file's current end, also when something else has
    // written to or shortened it.
    fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd_) {
        error = "cannot open log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void OperationLog::write(const OperationRecord& record) {
    if (!fd_) return;
    const std::string line = formatRecord(record) + '\n';
    // A log that cannot be written must not stop the camera.
    [[maybe_unused]] const ssize_t n = ::write(fd_.get(), line.data(), line.size());
}

}  // namespace camsim
