// Writing and reading autostart entries.
#include "AutostartEntry.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "orvel/bundle.h"
#include "orvel/desktop_entry.h"
#include "orvel/paths.h"

namespace startlist {

namespace {

// Written by entryText and looked for by itemOfEntry. The "=" belongs to the key, so a longer key
// with the same beginning does not match.
constexpr std::string_view kItemKey = "X-Orvel-Login-Item=";

// An escape without a meaning of its own yields the character after the backslash, so a doubled
// backslash becomes one. A lone backslash at the end is kept.
std::string unescapedValue(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

// The first argument of an (unescaped) Exec value, quotes and their escapes undone, "%%" a "%".
std::string firstExecArgument(std::string_view exec) {
    std::string argument;
    size_t i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    const bool quoted = i < exec.size() && exec[i] == '"';
    // A quoted argument ends at the next unescaped quote, an unquoted one at a space: "/opt/My
    // App/run" in quotes followed by -x gives /opt/My App/run.
    for (i += quoted ? 1 : 0; i < exec.size() && exec[i] != (quoted ? '"' : ' '); ++i) {
        if ((quoted && exec[i] == '\\') || (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%')) {
            if (i + 1 < exec.size()) ++i;
        }
        argument += exec[i];
    }
    return argument;
}

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    // The file type is checked first because access() with X_OK also succeeds for a directory that
    // may be searched.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> openingCommand(const std::filesystem::path& item) {
    std::error_code error;
    if (std::filesystem::is_directory(item, error)) {
        if (const auto bundle = orvel::Bundle::open(item)) {
            if (const auto executable = bundle->executablePath(); executable && isExecutableFile(*executable))
                return {executable->string()};
        }
    } else if (isExecutableFile(item)) {
        return {item.string()};
    }
    // Plain folders, bundles without a runnable executable, documents and missing items all end
    // here.
    return {"xdg-open", item.string()};
}

std::string entryFileName(const std::filesystem::path& item) {
    std::string name;
    for (const char c : item.stem().string())
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ? c : '-';
    if (name.empty()) name = "item";
    // Bounds the file name: 6 characters of "orvel-", up to 64 of name, a dash, 16 hash digits and
    // 8 of ".desktop" make 95 at most.
    if (name.size() > 64) name.resize(64);
    // FNV-1a of the whole path tells items of one name apart.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // The bytes are taken as unsigned so that those above 0x7f are not sign-extended, which would
    // alter the hash; the product wraps modulo 2^64.
    for (const unsigned char c : item.string()) hash = (hash ^ c) * 0x100000001b3ull;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016" PRIx64, hash);
    return "orvel-" + name + "-" + suffix + ".desktop";
}

std::string entryText(const std::filesystem::path& item) {
    // A path such as "/" has no file name, so the whole path serves as the name.
    const std::string name = item.filename().empty() ? item.string() : item.filename().string();
    return "[Desktop Entry]\nType=Application\nName=" + orvel::desktopEntryValue(name) +
           "\nExec=" + orvel::desktopExecValue(openingCommand(item)) + "\n" + std::string(kItemKey) +
           orvel::desktopEntryValue(item.string()) + "\n";
}

std::optional<std::filesystem::path> itemOfEntry(std::string_view text) {
    std::optional<std::filesystem::path> program;
    bool inMainGroup = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        // Returning at once lets this key win over an Exec line before or after it in the main
        // group. Without it, the last Exec with a non-empty first argument decides.
        if (line.starts_with(kItemKey))
            return orvel::paths::standardizedPath(unescapedValue(line.substr(kItemKey.size())));
        if (line.starts_with("Exec=") || line.starts_with("Exec =")) {
            const auto value = line.substr(line.find('=') + 1);
            // The order matters: the escapes of the entry's value are the outer layer, the quoting
            // of Exec the inner one.
            const std::string first = firstExecArgument(unescapedValue(value));
            if (!first.empty()) program = orvel::paths::standardizedPath(first);
        }
    }
    return program;
}

}  // namespace startlist
