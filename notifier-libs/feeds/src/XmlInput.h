// What the library's two ways of reading a document share: the checked file handed to libxml2 in
// pieces, the parse options, and the first error kept for the log.
#pragma once

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "OvRSSLib/Q7R3String.h"
#include "orvel/small_file.h"

namespace Q7R3RSSLib {

// DTD loading and default attributes (a DTD inside the document still declares them), no blank
// text nodes, no redundant namespace declarations; never the network.
constexpr int kParseOptions = XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_NOBLANKS | XML_PARSE_NSCLEAN |
                              XML_PARSE_NONET | XML_PARSE_COMPACT;

// Hands libxml2 the checked file's bytes as it asks for them, never more than the size it had
// when it was checked: a file that grows meanwhile is cut, and then refused as not well-formed.
// libxml2 asks for 4,000 bytes at a time; the file is read ahead in larger pieces, so that a large
// document costs a read call per kReadAhead bytes, not per 4,000.
struct BoundedFile {
    static constexpr std::size_t kReadAhead = 64 * 1024;
    orvel::UniqueFd fd;
    std::uintmax_t size = 0;        // as it was checked
    std::uintmax_t left = 0;        // bytes of the file not read from it yet
    std::unique_ptr<char[]> ahead;  // read from the file, not handed to libxml2 yet: [aheadStart, aheadEnd)
    std::size_t aheadSize = 0;      // of `ahead`: kReadAhead, or the file's size when that is less
    std::size_t aheadStart = 0;
    std::size_t aheadEnd = 0;
    std::uintmax_t aheadAt = 0;  // where `ahead` lies in the file
    // The file's first bytes as they were read, for naming an encoding libxml2 cannot read.
    std::array<std::uint8_t, 4> start{};
    std::size_t startSize = 0;
};

// Opens the document at `path` (a regular file within the library's size limit) into `file`,
// with the path as text in `name`; a refusal is logged with its reason.
bool OpenDocument(const Q7R3String& path, BoundedFile& file, std::string& name);
// Back to the file's start for another parse: the bytes read ahead are handed again when they
// are the file's first, so that telling a document's kind and then parsing it reads it once.
bool RewindBounded(BoundedFile& file);
// An xmlInputReadCallback over a BoundedFile.
int ReadBounded(void* context, char* buffer, int length);

struct FirstError {
    const BoundedFile* file = nullptr;  // the document's, when it is read from one
    bool seen = false;
    std::string message;
};

// An xmlStructuredErrorFunc keeping the first error, on one line, in the FirstError it is given.
void KeepFirstError(void* context, xmlErrorPtr error);

// Sends libxml2's errors of this thread to KeepFirstError while it lives, then hands them back to
// the handler that was set before (a host's own, or none).
class KeepingFirstError {
public:
    explicit KeepingFirstError(FirstError& first)
        : previous_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(&first, KeepFirstError);
    }
    ~KeepingFirstError() { xmlSetStructuredErrorFunc(previousContext_, previous_); }
    KeepingFirstError(const KeepingFirstError&) = delete;
    KeepingFirstError& operator=(const KeepingFirstError&) = delete;

private:
    xmlStructuredErrorFunc previous_;
    void* previousContext_;
};

}  // namespace Q7R3RSSLib
