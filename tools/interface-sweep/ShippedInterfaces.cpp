/*
 * Finds the interface files inside .app bundles and prepares what is needed to show them without
 * their programs: a layout freed of bindings and connections, and the bundle's English texts. A
 * caller lists the files first, then loads each one's layout and its bundle's table, and looks
 * keys up in that table. A longer, accented text can be made from an English one to test how a
 * layout copes with it.
 */
#include "ShippedInterfaces.h"

#include <algorithm>
#include <map>
#include <regex>
#include <stdexcept>

#include "orvel/small_file.h"
#include "orvel/text.h"

namespace sweep {

namespace fs = std::filesystem;

std::vector<ShippedInterface> ShippedInterfaces(const fs::path& bundles) {
    std::vector<ShippedInterface> found;
    for (const auto& entry : fs::recursive_directory_iterator(bundles)) {
        if (!entry.is_directory() || entry.path().extension() != ".app") continue;
        const fs::path resources = entry.path() / "Contents" / "Resources";
        if (!fs::is_directory(resources)) continue;
        for (const auto& file : fs::recursive_directory_iterator(resources))
            if (file.is_regular_file() && file.path().extension() == ".interface")
                found.push_back({entry.path(), file.path()});
    }
    // Directory iteration has no fixed order; sorting by file path lets each run go through the
    // files alike.
    std::sort(found.begin(), found.end(),
              [](const ShippedInterface& a, const ShippedInterface& b) { return a.file < b.file; });
    return found;
}

orvel::ui::InterfaceLoadResult LoadLayout(const fs::path& file) {
    std::string error;
    const auto bytes = orvel::readSmallFile(file, orvel::ui::kMaximumInterfaceFileBytes, &error);
    if (!bytes) return {std::nullopt, file.string() + ": " + error};
    std::string text = *bytes;
    static const std::regex kBindings(R"(<Bind\b[^>]*/>)");
    static const std::regex kConnections(R"(\s(outlet|action|target|delegate|dataSource)="[^"]*")");
    // Self-closing Bind elements go first, then the connection attributes with the space before
    // them, so that the layout loads without the objects they name.
    text = std::regex_replace(std::regex_replace(text, kBindings, ""), kConnections, "");
    return orvel::ui::loadInterface({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                    file.string(), nullptr, file.parent_path());
}

orvel::StringsTable EnglishTexts(const fs::path& bundle) {
    orvel::StringsTable texts;
    const fs::path resources = bundle / "Contents" / "Resources";
    for (const fs::path& folder : {resources, resources / "en.lproj", resources / "English.lproj"}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& file : fs::directory_iterator(folder)) {
            if (file.path().extension() != ".strings") continue;
            auto read = orvel::readStringsFile(file.path());
            // An unreadable table stops the run, because its missing texts would otherwise show up
            // as bare keys.
            if (!read) throw std::runtime_error(file.path().string() + ": " + read.error);
            texts.merge(*read.table);
        }
    }
    return texts;
}

std::string EnglishText(const orvel::StringsTable& texts, const std::string& key) {
    std::string text = key;
    // A found text may itself be a key, so the lookup is repeated. An unknown key comes back as it
    // is, and the limit of three ends a loop: with a giving b and b giving a, key a ends at b.
    for (int step = 0; step < 3; ++step) {
        const auto found = texts.find(text);
        if (found == texts.end() || found->second == text) break;
        text = found->second;
    }
    return text;
}

std::string LongText(const std::string& english) {
    static const std::map<char32_t, char32_t> kAccented = {
        {U'a', U'á'}, {U'e', U'é'}, {U'i', U'í'}, {U'o', U'ö'}, {U'u', U'ü'},
        {U'A', U'Å'}, {U'E', U'É'}, {U'I', U'Î'}, {U'O', U'Ö'}, {U'U', U'Ü'}};
    std::u32string text = orvel::text::utf8ToUtf32Lossy(english);
    if (text.empty()) return english;
    for (char32_t& c : text)
        if (const auto found = kAccented.find(c); found != kAccented.end()) c = found->second;
    // Whole lines are lengthened, so a text of several lines keeps its line count.
    std::u32string longer;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(U'\n', start), text.size());
        const std::u32string line = text.substr(start, end - start);
        longer += line;
        // Adds half the line, rounded up, after a space: "Open" has 4 characters, so it becomes
        // "Öpén Öp". Empty lines stay empty, and a final newline stays last.
        if (!line.empty()) longer += U' ' + line.substr(0, (line.size() + 1) / 2);
        if (end < text.size()) longer += U'\n';
        start = end + 1;
    }
    return orvel::text::utf32ToUtf8Lossy(longer);
}

}  // namespace sweep
