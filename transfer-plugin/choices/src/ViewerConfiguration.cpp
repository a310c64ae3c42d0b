/*
 * Reads the configured programs line by line over defaults set beforehand, and tests whether a
 * program could be started. Reading does not look at the programs themselves, so a caller needs
 * IsInstalledProgram as well.
 */
#include "OvtPictureChoices/ViewerConfiguration.h"

#include <sys/stat.h>

#include <sstream>
#include <string>

#include <orvel/desktop_opener.h>
#include <orvel/paths.h>
#include <orvel/small_file.h>

namespace ovt {
namespace {

namespace fs = std::filesystem;

// The carriage return is cut too, so lines ending in CR LF give the same paths.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

fs::path ViewerConfigurationFile() { return orvel::paths::configurationFolder() / "OvtTarrow3.conf"; }

ViewerCommands ReadViewerCommands(const fs::path& file) {
    ViewerCommands commands;
    commands.opener = orvel::kDesktopOpener;
    // Read on the set-up application's UI thread too: a huge file or a FIFO at the path counts as none.
    const auto text = orvel::readSmallFile(file, kMaxViewerConfigurationSize);
    if (!text) return commands;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        // Without a '#', find gives npos and the whole line stays.
        line = line.substr(0, line.find('#'));
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const fs::path value = Trimmed(line.substr(equals + 1));
        // An empty value is not absolute either, so "viewer =" changes nothing; of several valid
        // lines for one key the last wins.
        if (!value.is_absolute()) continue;
        if (key == "viewer") commands.viewer = value;
        if (key == "raw-editor") commands.rawEditor = value;
        if (key == "opener") commands.opener = value;
    }
    return commands;
}

bool IsInstalledProgram(const fs::path& program) {
    // stat follows links, so a link to a program counts; one execute bit of the three is enough.
    struct stat item {};
    return !program.empty() && stat(program.c_str(), &item) == 0 && S_ISREG(item.st_mode) &&
           (item.st_mode & 0111) != 0;
}

}  // namespace ovt
