// plistkeep's commands.
#include "PlistKeep.h"

#include <map>

#include "orvel/log.h"

namespace plistkeep {

namespace {
// A non-empty first line is set above the usage with a blank line between.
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
    // Returns a reference that stays valid when further names are opened, since a map does not
    // move its entries. run relies on this: it still holds the source while it opens the target of
    // a copy.
    ValueFile& named(const std::string& name) {
        auto found = files_.find(name);
        if (found == files_.end())
            found =
                files_.try_emplace(name, valueFilePath(name, currentFolder_, keeper_.folder), keeper_).first;
        return found->second;
    }

private:
    // Only referred to, so the keeper must outlive this object.
    const Keeper& keeper_;
    std::filesystem::path currentFolder_;
    std::map<std::string, ValueFile> files_;
};

// Logs the reason with the file's path and returns 45, so that callers can end with it directly.
int failed(const ValueFile& file, const std::string& error) {
    orvel::logFormatted(orvel::LogLevel::Error, "[?] %s: %s", file.path().c_str(), error.c_str());
    return kExitWriteFailed;
}

// Writes what the file object holds now. A change must already hold the lock.
int written(ValueFile& file) {
    std::string error;
    if (file.write(&error)) return kExitDone;
    return failed(file, error);
}

}  // namespace

// The command is the third argument, after the program and the file name. Arguments beyond those a
// command needs are ignored.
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
    // A change reads and writes under the file's lock, so that runs beside it lose nothing.
    std::string error;
    if (command == "setValue" && count >= 5) {
        // The lock comes before the first use of contents, which reads the file once and keeps the
        // result. Read earlier, it could miss another run's change and then overwrite it.
        if (!file.lock(&error)) return failed(file, error);
        file.contents().insert_or_assign(arguments[3], orvel::Value(arguments[4]));
        return written(file);
    }
    if (command == "getValue" && count >= 4) {
        // Takes no lock. A missing file, a missing name and a value that is not a string all print
        // an empty line and give 0.
        const auto found = file.contents().find(arguments[3]);
        const std::string* value = found == file.contents().end() ? nullptr : found->second.asString();
        std::fprintf(out, "%s\n", value ? value->c_str() : "");
        return kExitDone;
    }
    if (command == "copyFile" && count >= 4) {
        ValueFile& target = files.named(arguments[3]);
        // The same name yields the same object, so comparing addresses is enough to notice a copy
        // onto itself. The file is then locked and written back.
        if (&target == &file) {
            if (!file.lock(&error)) return failed(file, error);
            return written(file);
        }
        // Copied before the target is locked; the source itself is not locked.
        orvel::Value::Dictionary copied = file.contents();
        if (copied.empty()) return kExitDone;  // the target stays as it is
        if (!target.lock(&error)) return failed(target, error);
        // Replaces everything the target held; the two sets of values are not merged.
        target.contents() = std::move(copied);
        return written(target);
    }
    // The lock keeps a removal from falling between another run's read and write. When only the
    // folder is missing, remove is still called and reports success.
    if (command == "removeFile") {
        // A file whose folder is missing is gone already, lock or not.
        if (!file.lock(&error) && !file.isMissingFolder()) {
            failed(file, error);
        } else if (file.remove(&error)) {
            return kExitDone;
        }
        // Reached both when the lock was refused and when the removal itself failed.
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to remove: %s", file.path().c_str());
        return kExitWriteFailed;
    }
    // Also reached by a known command with too few arguments, such as setValue with a name but no
    // value.
    printUsage(err, "Unknown arguments.");
    return kExitBadArguments;
}

}  // namespace plistkeep
