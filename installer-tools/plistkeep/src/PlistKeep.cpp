// plistkeep's commands.
#include "PlistKeep.h"

#include <map>

#include "orvel/log.h"

namespace plistkeep {

namespace {

void printUsage(std::FILE* err, const std::string& firstLine) {
    if (!firstLine.empty()) std::fprintf(err, "%s\n\n", firstLine.c_str());
    std::fputs(
        "usage:\n"
        "  <filename> setValue <name> <value>\n"
        "    result: file writing.\n"
        "  <filename> getValue <name>\n"
        "    print value(or empty string).\n"
        "    result: always zero.\n"
        "  <filename> copyFile <newfilename>\n"
        "    result: file writing.\n"
        "  <filename> removeFile\n"
        "    result: file deleting.\n",
        err);
}

// Each name is opened once per run, so a copy onto itself sees what it read.
class Files {
public:
    Files(const Keeper& keeper, const std::filesystem::path& currentFolder)
        : keeper_(keeper), currentFolder_(currentFolder) {}
    ValueFile& named(const std::string& name) {
        auto found = files_.find(name);
        if (found == files_.end())
            found =
                files_.try_emplace(name, valueFilePath(name, currentFolder_, keeper_.folder), keeper_).first;
        return found->second;
    }

private:
    const Keeper& keeper_;
    std::filesystem::path currentFolder_;
    std::map<std::string, ValueFile> files_;
};

int written(ValueFile& file) {
    std::string error;
    if (file.write(&error)) return kExitDone;
    orvel::logFormatted(orvel::LogLevel::Error, "[?] %s: %s", file.path().c_str(), error.c_str());
    return kExitWriteFailed;
}

}  // namespace

int run(const std::vector<std::string>& arguments, const Keeper& keeper,
        const std::filesystem::path& currentFolder, std::FILE* out, std::FILE* err) {
    const size_t count = arguments.size();
    if (count < 3) {
        printUsage(err, "Unknown arguments.");
        return kExitBadArguments;
    }
    Files files(keeper, currentFolder);
    ValueFile& file = files.named(arguments[1]);
    const std::string& command = arguments[2];
    if (command == "setValue" && count >= 5) {
        file.contents().insert_or_assign(arguments[3], orvel::Value(arguments[4]));
        return written(file);
    }
    if (command == "getValue" && count >= 4) {
        const auto found = file.contents().find(arguments[3]);
        const std::string* value = found == file.contents().end() ? nullptr : found->second.asString();
        std::fprintf(out, "%s\n", value ? value->c_str() : "");
        return kExitDone;
    }
    if (command == "copyFile" && count >= 4) {
        ValueFile& target = files.named(arguments[3]);
        target.contents() = orvel::Value::Dictionary(file.contents());
        return written(target);
    }
    if (command == "removeFile") {
        std::string error;
        if (file.remove(&error)) return kExitDone;
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to remove: %s", file.path().c_str());
        return kExitWriteFailed;
    }
    printUsage(err, "Unknown arguments.");
    return kExitBadArguments;
}

}  // namespace plistkeep
