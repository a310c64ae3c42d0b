// The print-proxy settings file: the chosen printer's identifier in a small UTF-16LE document, at
// the place that "halvary.cfg" in the application's folder names.
#pragma once

#include <filesystem>
#include <string>

#include "Adapter/PrintXML.h"

namespace lumetra {

class HalvaryXML : public PrintXML {
public:
    // A "halvary.cfg" larger than this is not read: the default place is used.
    static constexpr std::uintmax_t kMaxConfigurationSize = 64 * 1024;

    // Settles the path: the first non-blank line of `applicationFolder`/halvary.cfg ("[cu]" or
    // "[au]" before it for the user's or the local Application Support folder), else the user's
    // Application Support folder + "/Orvel/Halvary/HalvarySettings.xml".
    explicit HalvaryXML(const std::filesystem::path& applicationFolder);

    // Loads the file; one that cannot be read is written anew with a single space and loaded again.
    bool load();
    // The stored printer identifier; empty when nothing was loaded or a tag is missing.
    std::string printerName() const;
    // Writes the document with the identifier, making the folders on the way.
    bool save(const std::string& value);
    // The settings file's folder.
    std::string folder() const;
};

}  // namespace lumetra
