/*
 * Turns a command line into a launch request for the notifier application named in a property list
 * beside the tool. run() builds an options dictionary from the arguments, or prints the usage when
 * they do not make one. The dictionary is written to the launch file, and then a running notifier
 * is told by a local message or, if there is none, a new one is started and awaited. The property
 * list, target path and options are worked out on first use and kept, so their messages appear
 * once however often they are asked for.
 */
#include "QNMain.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>

#include "QNLaunchWait.h"
#include "QNProcessRoot.h"
#include "Quillon/QNFoundationExtend.h"
#include "Quillon/QNLaunchFile.h"
#include "orvel/bundle.h"
#include "orvel/local_messages.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/processes.h"

namespace qnlaunch {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTargetApplicationKey = "TargetApplication";
constexpr std::string_view kLaunchTypeAliasesKey = "LaunchTypeAliases";
constexpr std::string_view kOnlyLaunchedLaunchTypesKey = "OnlyLaunchedLaunchTypes";
constexpr std::string_view kOnlyLaunchedOption = "-OnlyLaunched";
constexpr std::string_view kRule = "==============================";

// The dictionary as a person reads it in a message: {LaunchType = User; OnlyLaunched = 1;}
std::string describe(const orvel::Value::Dictionary& options) {
    // A value that is neither string nor flag shows as nothing after the equals sign.
    std::string text = "{";
    for (const auto& [key, value] : options) {
        text += key + " = ";
        if (const auto* string = value.asString())
            text += *string;
        else if (const auto* flag = value.asBool())
            text += *flag ? "1" : "0";
        text += "; ";
    }
    // Drops the space after the last entry. An empty dictionary has just the brace and stays "{}".
    if (text.size() > 1) text.pop_back();
    return text + "}";
}

}  // namespace

// Anything outside this short list is true, so "no" gives false while "off" gives true.
bool isTrueArgumentString(std::string_view text) {
    for (std::string_view no : {"", "false", "no", "0"}) {
        if (qn::IsEqualToStringCaseInsensitive(text, no)) return false;
    }
    return true;
}

// The target must open as a bundle and name a regular file this user may execute. The error_code
// form makes a failed file check answer false instead of throwing.
bool isExecutableBundle(const fs::path& path) {
    const auto bundle = orvel::Bundle::open(path);
    if (!bundle) return false;
    const auto executable = bundle->executablePath();
    std::error_code error;
    return executable && fs::is_regular_file(*executable, error) && access(executable->c_str(), X_OK) == 0;
}

bool isEqualToPath(const fs::path& a, const fs::path& b) {
    const fs::path left = orvel::paths::standardizedPath(a), right = orvel::paths::standardizedPath(b);
    // The counts must agree first, because std::equal below takes no end for the right side and
    // would read past a shorter path.
    if (std::distance(left.begin(), left.end()) != std::distance(right.begin(), right.end())) return false;
    return std::equal(left.begin(), left.end(), right.begin(),
                      [](const fs::path& x, const fs::path& y) { return x.native() == y.native(); });
}

QNMain::QNMain(std::vector<std::string> arguments, fs::path path, MessageWriter write, orvel::RunLoop& loop)
    : arguments_(std::move(arguments)),
      path_(orvel::paths::standardizedPath(path)),
      write_(std::move(write)),
      loop_(loop) {}

// Exceptions from reading options, writing files or waiting for the notifier end here as a message
// and do not reach the caller.
void QNMain::run() {
    try {
        if (const auto& options = optionsDictionary()) {
            notifyToTargetApplication(*options);
        } else {
            printAbout();
        }
    } catch (const std::exception& error) {
        message(std::string("<!> exception[") + error.what() + "]");
    } catch (...) {
        message("<!> exception[unknown]");
    }
}

// A missing or unusable property list is kept as an empty dictionary, so later lookups simply find
// nothing and the file is not read again.
const orvel::Value::Dictionary& QNMain::preferenceDictionary() {
    if (!preferenceDictionary_) {
        // The suffix is appended to the whole path, so a dot already in the name stays: "tool.x"
        // reads "tool.x.plist".
        auto read = orvel::readPlistFile(fs::path(path_.string() + ".plist"));
        if (read && read.value->asDictionary()) {
            preferenceDictionary_ = *read.value->asDictionary();
        } else {
            message("<!> no plist");
            preferenceDictionary_.emplace();
        }
    }
    return *preferenceDictionary_;
}

// An empty path means there is no usable target, and callers must test for it before opening the
// bundle. The answer is kept, so a target installed later in the same run is not noticed.
const fs::path& QNMain::targetApplicationPath() {
    if (!targetApplicationPath_) {
        const auto found = preferenceDictionary().find(kTargetApplicationKey);
        const std::string* named = found == preferenceDictionary().end() ? nullptr : found->second.asString();
        fs::path target = named && !named->empty() ? fullpathOf(*named) : fs::path();
        if (target.empty() || !isExecutableBundle(target)) {
            message("<!> no target application: path[" + target.string() + "]");
            target.clear();
        }
        targetApplicationPath_ = std::move(target);
    }
    return *targetApplicationPath_;
}

// A missing table, a type without an array and entries that are not strings add no alias and raise
// no error.
std::vector<std::string> QNMain::launchTypeAliasesFor(std::string_view type) {
    std::vector<std::string> aliases;
    const auto table = preferenceDictionary().find(kLaunchTypeAliasesKey);
    if (table == preferenceDictionary().end()) return aliases;
    const orvel::Value* list = table->second.find(type);
    if (!list || !list->asArray()) return aliases;
    for (const auto& alias : *list->asArray()) {
        if (const auto* text = alias.asString()) aliases.push_back(*text);
    }
    return aliases;
}

std::string QNMain::launchTypeAliasesStringFor(std::string_view type) {
    std::string joined;
    for (const auto& alias : launchTypeAliasesFor(type)) joined += alias + " ";
    return joined;
}

// Aliases match exactly and in full, so an alias meant to begin with a dash must be listed with
// it, whereas the built-in type names get theirs in buildOptions.
bool QNMain::isStringInLaunchTypeAliasesFor(std::string_view text, std::string_view type) {
    const auto aliases = launchTypeAliasesFor(type);
    return std::find(aliases.begin(), aliases.end(), text) != aliases.end();
}

bool QNMain::isOnlyLaunchedLaunchTypes(std::string_view type) {
    const auto found = preferenceDictionary().find(kOnlyLaunchedLaunchTypesKey);
    if (found == preferenceDictionary().end() || !found->second.asArray()) return false;
    const auto& types = *found->second.asArray();
    return std::any_of(types.begin(), types.end(), [&](const orvel::Value& listed) {
        return listed.asString() && *listed.asString() == type;
    });
}

// Two levels of optional: the outer tells whether the arguments have been read, the inner is empty
// when they were not usable. A bad command line is thus reported once.
const std::optional<orvel::Value::Dictionary>& QNMain::optionsDictionary() {
    if (!optionsDictionary_) optionsDictionary_ = buildOptions();
    return *optionsDictionary_;
}

// Returns nothing on an unknown argument or when no launch type is named. If several types are
// named, the last wins.
std::optional<orvel::Value::Dictionary> QNMain::buildOptions() {
    std::optional<std::string_view> type;
    std::optional<bool> onlyLaunched;
    bool afterOnlyLaunched = false;
    // Starts at 1, since the first argument is not treated as an option.
    for (std::size_t index = 1; index < arguments_.size(); ++index) {
        const std::string& argument = arguments_[index];
        const auto named =
            std::find_if(std::begin(kLaunchTypes), std::end(kLaunchTypes), [&](std::string_view candidate) {
                return qn::IsEqualToStringCaseInsensitive(argument, "-" + std::string(candidate)) ||
                       isStringInLaunchTypeAliasesFor(argument, candidate);
            });
        if (named != std::end(kLaunchTypes)) {
            type = *named;
        } else if (qn::IsEqualToStringCaseInsensitive(argument, kOnlyLaunchedOption)) {
            // The flag stays set, so later arguments that are not options are read as its value
            // and the last one counts: "-OnlyLaunched yes no" gives false.
            afterOnlyLaunched = true;
        } else if (afterOnlyLaunched) {
            onlyLaunched = isTrueArgumentString(argument);
        } else {
            message("<!> unknown option: " + argument);
            return std::nullopt;
        }
    }
    if (!type) {
        message("<!> no launch type option");
        return std::nullopt;
    }
    // A value from the command line takes precedence; without one the property list decides by
    // launch type.
    if (!onlyLaunched) onlyLaunched = isOnlyLaunchedLaunchTypes(*type);
    return orvel::Value::Dictionary{{std::string(qn::QNLaunchTypeKey), std::string(*type)},
                                    {std::string(qn::QNOnlyLaunchedKey), *onlyLaunched}};
}

void QNMain::printAbout() {
    message(std::string(kRule));
    message("version: 2.0.0.3002");
    message("usage:");
    message("    (Launch Type Options)");
    // Goes through the same kLaunchTypes that buildOptions matches, so a type added there shows up
    // here with its aliases.
    for (std::string_view type : kLaunchTypes)
        message("    " + launchTypeAliasesStringFor(type) + "-" + std::string(type));
    message(std::string(kRule));
}

// A relative path counts from the tool's own folder, not the working folder, so the result does
// not depend on where the tool is started.
fs::path QNMain::fullpathOf(const fs::path& path) const {
    if (path.is_absolute()) return path;
    return orvel::paths::standardizedPath(path_.parent_path() / path);
}

std::optional<pid_t> QNMain::findTargetApplicationProcess() {
    const fs::path& target = targetApplicationPath();
    if (target.empty()) return std::nullopt;
    // The dereferences rely on targetApplicationPath, which gives a non-empty path only after the
    // bundle and its executable were found.
    const auto executable = orvel::Bundle::open(target)->executablePath();
    // Only this user's notifier under this root counts: another user's cannot read this user's
    // launch file, and one under another root serves another socket and reads another launch file.
    std::error_code error;
    // A relative root is resolved against the working folder, so that it can equal the root found
    // for a process.
    const fs::path ownRoot = QNAbsoluteRoot(orvel::paths::root(), fs::current_path(error));
    for (const auto& process : orvel::findProcesses(*executable, geteuid())) {
        const auto root = QNProcessRoot(process.pid);
        // A process whose root cannot be told is passed over and not taken for ours.
        if (root && *root == ownRoot) return process.pid;
    }
    return std::nullopt;
}

// Whether the notifier runs is looked up once and steers all that follows, so one that starts or
// ends meanwhile is still handled by the first answer.
void QNMain::notifyToTargetApplication(const orvel::Value::Dictionary& options) {
    const bool running = findTargetApplicationProcess().has_value();
    const auto onlyLaunched = options.find(qn::QNOnlyLaunchedKey);
    // This return comes before the launch file is written, so a request meant just for a running
    // notifier leaves no file behind when there is none.
    if (!running && onlyLaunched != options.end() && onlyLaunched->second.asBool() &&
        *onlyLaunched->second.asBool())
        return;
    std::string error;
    // The file must be written before the notifier is told or started, because the notifier reads
    // its request from there.
    if (!qn::QNWriteLaunchFile(options, &error)) {
        message("<!> failed to make launch file: dictionary[" + describe(options) + "]");
        message("<!> " + error);
        // A person's start (from the menu, without a terminal) still starts the notifier, which
        // begins as the person's start and says in a window why it cannot go on.
        const auto type = options.find(qn::QNLaunchTypeKey);
        const std::string* text = type == options.end() ? nullptr : type->second.asString();
        // A missing or non-string type counts as QNLaunchTypeNone, which does not start the
        // notifier below.
        const int launchType = text ? qn::QNLaunchTypeFromString(*text) : qn::QNLaunchTypeNone;
        if (!running && (launchType == qn::QNLaunchTypeUser || launchType == qn::QNLaunchTypeAppCheckUpdate))
            openTargetApplication();
        return;
    }
    if (running) {
        const auto address = qn::QNServiceAddress(&error);
        try {
            // Thrown so that a missing address and a failed post share the one message below.
            if (!address) throw std::runtime_error(error);
            orvel::postLocalNotification(*address, {std::string(qn::QNSetLaunchTypeNotification),
                                                    std::string(qn::QNDistributedNotificationObject)});
        } catch (const std::exception& failure) {
            message(std::string("<!> failed to notify target application: ") + failure.what());
        }
        return;
    }
    openTargetApplication();
}

// Starts the notifier and then blocks on the run loop until its socket is up, it ends or the time
// limit passes.
void QNMain::openTargetApplication() {
    const fs::path& target = targetApplicationPath();
    pid_t child = 0;
    if (!target.empty()) {
        orvel::SpawnRequest request;
        request.program = *orvel::Bundle::open(target)->executablePath();
        // A notifier started under a moved root serves its socket and reads its launch file there.
        if (!orvel::paths::root().empty()) request.arguments = {"--root", orvel::paths::root().string()};
        request.environment = orvel::ownEnvironment();
        request.newSession = true;
        try {
            child = orvel::spawnProcess(request);
        } catch (const std::system_error&) {
            // Zero stands for both an empty target and a failed start, so one message below covers
            // the two.
            child = 0;
        }
    }
    if (child == 0) {
        message("<!> failed to open target application: path[" + target.string() + "]");
        return;
    }
    const auto address = qn::QNServiceAddress();
    if (!address) return;  // the notifier says why itself; nothing to wait for
    // Declared before the wait because the callback writes to it, possibly while the wait is still
    // being constructed. If the socket's folder cannot be watched the constructor throws, and
    // run() reports it.
    std::optional<QNLaunchWait::Outcome> outcome;
    QNLaunchWait wait(loop_, *address, child, [&](QNLaunchWait::Outcome ended) { outcome = ended; });
    loop_.runUntil([&] { return outcome.has_value(); });
    // Up needs no message; the wait then simply ends.
    if (*outcome == QNLaunchWait::Outcome::Timeout) message("<!> launch target application timeout");
    if (*outcome == QNLaunchWait::Outcome::Ended) message("<!> target application ended before it was up");
}

}  // namespace qnlaunch
