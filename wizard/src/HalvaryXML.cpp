/*
 * Finds the settings file's path once, at construction, and then loads, reads and rewrites the
 * small XML document there. The path comes from the configuration file or a default place. The
 * document's text sits in the base class between calls, and the printer name is cut out of it by
 * searching for the tags, so load has to come before printerName.
 */
#include "HalvaryXML.h"

#include <cctype>
#include <string_view>

#include "Adapter/AppUtilities.h"
#include "orvel/log.h"
#include "orvel/small_file.h"
#include "orvel/text.h"

namespace lumetra {

namespace {

constexpr std::string_view kOpenTag = "<PrinterName>";
constexpr std::string_view kCloseTag = "</PrinterName>";
constexpr std::string_view kBlank = " \t\r\n";

// The result is a view into the caller's text, valid no longer than that text. A line of blanks
// gives an empty view.
std::string_view trimmed(std::string_view line) {
    const size_t first = line.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kBlank) - first + 1);
}

std::string firstNonBlankLine(std::string_view text) {
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        // Without a further newline the line runs to the end of the text; start then becomes size
        // + 1, which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        if (!line.empty()) return std::string(line);
        start = end + 1;
    }
    return {};
}

std::string pathFromLine(const std::string& line) {
    // Looks at the first four characters, just enough for "[cu]" or "[au]", so a bracket further
    // on stays part of an ordinary path. "[AU]/x.xml" is lowered to "[au]" and gives the local
    // folder + "/x.xml"; another prefix that ends there gives the user's folder.
    const size_t bracket = line.substr(0, 4).find(']');
    if (bracket == std::string::npos) return line;
    std::string prefix = line.substr(0, bracket + 1);
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string base =
        prefix == "[au]" ? localApplicationSupportFolder() : userApplicationSupportFolder();
    return base + line.substr(bracket + 1);
}

std::string settingsPath(const std::filesystem::path& applicationFolder) {
    const auto configuration = applicationFolder / "halvary.cfg";
    std::string error;
    const auto text = orvel::readSmallFile(configuration, HalvaryXML::kMaxConfigurationSize, &error);
    if (!text) {
        std::error_code missing;
        // A configuration that does not exist is the ordinary case and is not logged; one that
        // exists but was not read is.
        if (std::filesystem::exists(configuration, missing))
            orvel::logLine(orvel::LogLevel::Warning, configuration.string() + " is not read: " + error);
        return userApplicationSupportFolder() + "/Orvel/Halvary/HalvarySettings.xml";
    }
    const std::string path = pathFromLine(firstNonBlankLine(*text));
    // A NUL would cut the path short where the system reads it: no place rather than another one.
    return path.find('\0') == std::string::npos ? path : std::string();
}

}  // namespace

HalvaryXML::HalvaryXML(const std::filesystem::path& applicationFolder) {
    path_ = settingsPath(applicationFolder);
}

bool HalvaryXML::load() {
    if (loadFile(path_)) return true;
    // The result is not looked at, because the second loadFile decides whether there is a usable
    // document.
    save(" ");
    return loadFile(path_);
}

std::string HalvaryXML::printerName() const {
    if (!loaded_) return {};
    const size_t open = document_.find(kOpenTag);
    if (open == std::string::npos) return {};
    const size_t start = open + kOpenTag.size();
    // Searched from behind the opening tag, so a closing tag that stands earlier is not taken.
    const size_t close = document_.find(kCloseTag, start);
    if (close == std::string::npos) return {};
    return orvel::text::unescapedXmlText(std::string_view(document_).substr(start, close - start));
}

bool HalvaryXML::save(const std::string& value) {
    // The identifier goes into element text: what would end or open markup is escaped, and text
    // that XML cannot carry is not written at all.
    const auto escaped = orvel::text::escapedXmlText(value);
    // Leaves before the document in memory or the file is touched.
    if (!escaped) return false;
    createIntermediateFolders(path_, true);
    // The document is built whole from the identifier, so nothing else from a loaded file is
    // carried over.
    document_ = "<?xml version = '1.0' encoding = 'UTF-16'?>\n<utl_xml_doc>\n<PrinterName>" + *escaped +
                "</PrinterName>\n</utl_xml_doc>";
    return saveFile(document_);
}

std::string HalvaryXML::folder() const {
    const size_t slash = path_.rfind('/');
    return slash == std::string::npos ? std::string() : path_.substr(0, slash);
}

}  // namespace lumetra
