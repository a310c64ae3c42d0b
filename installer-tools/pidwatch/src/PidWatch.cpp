// pidwatch's options, messages and test.
#include "PidWatch.h"

#include <strings.h>

#include "InstallerTools/RunningApplications.h"
#include "orvel/paths.h"

namespace pidwatch {

namespace {

// Which kind of name is meant; None stands for "not given yet".
enum class Target { None, Identifier, Path };

void printUsage(std::FILE* err, const std::string& name) {
    std::fprintf(err,
                 "\n%s %s\n"
                 "プロセスに関するコマンドライン\n"
                 "\n"
                 "書式:\n"
                 "    <対象プロセスの指定>\n"
                 "    -procID <identifier>: bundle identifierで指定。\n"
                 "    -procPath <bundle path>: バンドルへのパスで指定。\n"
                 "    \n"
                 "    <情報の取得>\n"
                 "    -isRunning: 対象プロセスが起動しているか。0/非0を返す。\n"
                 "\n"
                 "使用例:\n"
                 "    %s -procID 'com.apple.installer' -isRunning\n",
                 name.c_str(), "version 1.0.0.3000", name.c_str());
}

// Gives both sides of a path comparison the same form, so that a trailing slash, "./" or ".."
// makes no difference: from Apps, "../Apps//Sleeper.app/Contents/.." equals the full path of
// Sleeper.app.
std::filesystem::path absolutePath(const std::filesystem::path& path,
                                   const std::filesystem::path& currentFolder) {
    return orvel::paths::standardizedPath(path.is_absolute() ? path : currentFolder / path);
}

}  // namespace

// Reads the arguments once from left to right and acts on each as it comes, so their order decides
// the result.
int run(const std::vector<std::string>& arguments, const std::filesystem::path& currentFolder,
        std::FILE* err) {
    const std::string name =
        arguments.empty() ? std::string("pidwatch") : std::filesystem::path(arguments[0]).filename().string();
    if (arguments.size() < 2) {
        printUsage(err, name);
        return kExitBadArguments;
    }
    // The option last seen. It becomes the target only when a value follows, so "-procID
    // -isRunning" still counts as having no target.
    Target inForce = Target::None;
    Target target = Target::None;
    std::string wanted;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "-?") {
            printUsage(err, name);
            return kExitRunning;
        }
        if (argument == "-procID") {
            inForce = Target::Identifier;
        } else if (argument == "-procPath") {
            inForce = Target::Path;
        } else if (argument == "-isRunning") {
            // Tested at once: later arguments are not looked at.
            if (target == Target::None) {
                std::fputs("isRunning: 対象プロセスが指定されていません。\n", err);
                return kExitBadArguments;
            }
            const auto wantedPath = absolutePath(wanted, currentFolder);
            for (const auto& application : insttools::runningApplications()) {
                // Identifiers compare without regard to capitals, and an application without one
                // does not match. Paths compare exactly, capitals included.
                const bool match =
                    target == Target::Identifier
                        ? application.identifier &&
                              ::strcasecmp(application.identifier->c_str(), wanted.c_str()) == 0
                        : absolutePath(application.bundlePath, currentFolder) == wantedPath;
                if (match) return kExitRunning;
            }
            // Reached only after every running application was compared without a match.
            return kExitNotRunning;
        } else if (inForce == Target::None) {
            std::fprintf(err, "不明な引数です：%s\n", argument.c_str());
            return kExitBadArguments;
        } else {
            // A later value replaces the earlier one together with its kind: "-procID a b
            // -isRunning" tests b alone.
            target = inForce;
            wanted = argument;
        }
    }
    // Without -isRunning nothing was looked up, so this 0 says nothing about whether the
    // application runs.
    return kExitRunning;
}

}  // namespace pidwatch
