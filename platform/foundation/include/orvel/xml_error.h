// libxml2's errors as one line of text, for error results and log lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct _xmlError;

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// Why libxml2 refused a document, on one line: the error's message with each run of blanks and
// line breaks made one space (libxml2 ends every message with a line feed and splits some in two,
// "Input is not proper UTF-8, indicate encoding !\nBytes: 0xFF ..."), or `fallback` when there is
// no message. A document whose first bytes (`start`, as many as are at hand) are a
// UTF-32 byte-order mark is named as such instead: libxml2 does not read UTF-32 with its mark and
// reports such a file as "Document is empty".
std::string xmlErrorText(const _xmlError* error, std::span<const std::uint8_t> start,
                         const std::string& fallback = "not well-formed XML");

}  // namespace orvel

#pragma GCC visibility pop
