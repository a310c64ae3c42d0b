// setupquery's table of questions.
#include "SetupQuery.h"

#include "orvel/log.h"
#include "orvel/paths.h"

namespace setupquery {

// Reads arguments[0] unchecked, so the caller must pass at least one argument. An empty string is
// a normal answer; nullopt is kept for a stored value of another type.
std::optional<std::string> answer(const std::vector<std::string>& arguments,
                                  const orvel::Value::Dictionary& preferences, std::string* error) {
    struct Question {
        const char* option;
        const char* key;
        const char* fallback;
    };
    // With no InstallRegion stored, "-region" gives "INT", while "-key InstallRegion" gives an
    // empty text because that way sets no fallback.
    static constexpr Question kQuestions[] = {
        {"-region", "InstallRegion", "INT"},
        {"-language", "InstallLanguage", "EN"},
        {"-lproj", "InstallerLproj", "English"},
    };
    std::string key;
    std::string fallback;
    if (arguments[0] == "-key") {
        if (arguments.size() < 2) return std::string();
        key = arguments[1];
    } else {
        for (const auto& question : kQuestions) {
            if (arguments[0] == question.option) {
                key = question.key;
                fallback = question.fallback;
            }
        }
        if (key.empty()) {
            // Nothing goes to the output the script captures; the log says why.
            orvel::logFormatted(orvel::LogLevel::Warning, "<!> unknown option [%.1024s].",
                                arguments[0].c_str());
            return std::string();
        }
    }
    const auto found = preferences.find(key);
    if (found == preferences.end()) return fallback;
    // A stored empty string is returned as it is; the fallback stands in for a missing key alone.
    if (const auto* text = found->second.asString()) return *text;
    if (error) *error = "value of [" + key + "] is no string";
    return std::nullopt;
}

// currentFolder is used for a relative argv[0] only. Joined paths are standardized again:
// "../tools/setupquery" started in /a/b becomes /a/tools/setupquery.
std::filesystem::path toolPath(const std::string& argv0, const std::filesystem::path& currentFolder) {
    auto path = orvel::paths::standardizedPath(argv0);
    if (path.is_absolute()) return path;
    return orvel::paths::standardizedPath(currentFolder / path);
}

}  // namespace setupquery
