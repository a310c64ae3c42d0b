/*
 * Turns the command line into the operation name and localization folder to start with. Language
 * codes are looked up in a table of the constants, while a folder can also be named directly; both
 * ways end in the same check, so only plain folder names are kept.
 */
#include "AlerionCommandLine.h"

#include "InstallerTools/Localization.h"
#include "orvel/log.h"
#include "orvel/plist.h"

namespace insttools {

namespace {

enum class Option { None, Operation, Language, Lproj };

std::optional<std::string> plainName(const std::string* name) {
    if (!name || !isPlainFolderName(*name)) return std::nullopt;
    return *name;
}

// The lprojTable entry of a language code, when it names a plain folder.
std::optional<std::string> lprojForLanguage(const orvel::Value::Dictionary& constants,
                                            const std::string& code) {
    const auto table = constants.find("lprojTable");
    if (table == constants.end() || !table->second.asDictionary()) return std::nullopt;
    const auto entry = table->second.asDictionary()->find(code);
    if (entry == table->second.asDictionary()->end()) return std::nullopt;
    return plainName(entry->second.asString());
}

}  // namespace

orvel::Value::Dictionary ALNGetConstants(const orvel::Bundle& bundle) {
    // A missing, unreadable or non-dictionary file gives an empty dictionary, in which later
    // language lookups find nothing.
    const auto path = bundle.resourcePath("Constants", "plist");
    if (!path) return {};
    auto read = orvel::readPlistFile(*path);
    if (!read || !read.value->asDictionary()) return {};
    return std::move(*read.value->asDictionary());
}

ALNMain parseCommandLine(std::span<const std::string> arguments, const orvel::Value::Dictionary& constants) {
    ALNMain chosen;
    // Stays in force until another option is named, so the last value counts: "-operation A B"
    // chooses B.
    Option option = Option::None;
    for (const std::string& argument : arguments) {
        // macOS may add this process serial number argument at launch. Skipping it leaves the
        // current option waiting for its value.
        if (argument.starts_with("-psn_")) continue;
        if (argument == "-operation") {
            option = Option::Operation;
        } else if (argument == "-language") {
            option = Option::Language;
        } else if (argument == "-lproj") {
            option = Option::Lproj;
        } else if (option == Option::Operation) {
            chosen.operationName = argument;
        } else if (option == Option::Language) {
            // Shares its field with -lproj, so the later of the two wins, even when its value
            // resolves to nothing.
            chosen.lprojName = lprojForLanguage(constants, argument);
        } else if (option == Option::Lproj) {
            chosen.lprojName = plainName(&argument);
        } else {
            orvel::logFormatted(orvel::LogLevel::Warning, "<!> unknown option [%.1024s].", argument.c_str());
        }
    }
    return chosen;
}

}  // namespace insttools
