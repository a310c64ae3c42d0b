// The base of the small UTF-16LE documents the application writes and reads with plain text
// operations (the profile export file, the print-proxy settings): the file's bytes and the
// document as UTF-8 text.
#pragma once

#include <cstddef>
#include <string>

namespace lumetra {

class PrintXML {
public:
    // Larger files are refused: these documents are a few kilobytes, and a huge or endless file
    // must not be read into memory.
    static constexpr size_t kMaxFileSize = size_t{1} << 20;

    PrintXML() = default;
    explicit PrintXML(std::string path) : path_(std::move(path)) {}
    virtual ~PrintXML() = default;

    // Reads the file, decodes it as UTF-16 (the byte-order mark decides the order; without one,
    // little-endian) and keeps it as the document. False, with nothing kept, when the file cannot
    // be read, is larger than kMaxFileSize or is not valid UTF-16.
    bool loadFile(const std::string& path);
    // Writes FF FE and the text as UTF-16LE to the stored path, through a temporary file of mode
    // 0600 beside it that replaces the file only once it was completely written and closed.
    bool saveFile(const std::string& text);

    bool loaded() const { return loaded_; }
    const std::string& path() const { return path_; }
    const std::string& document() const { return document_; }

protected:
    bool loaded_ = false;
    std::string path_;
    std::string document_;
};

}  // namespace lumetra
