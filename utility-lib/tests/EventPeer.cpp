// A process of ours that takes events, for the event tests: "--root <folder> --record <file>"
// and the events it handles ("odoc", "quit"). It appends "ready" once it serves, then a line for
// each event; quit ends it with status 0, and it ends by itself after a minute.
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>

#include <orvel/file_items.h>
#include <orvel/paths.h>
#include <orvel/run_loop.h>

#include "Borrin/AppleEvents.h"

namespace {

// Handlers are plain functions, so the record path and the quit flag are kept outside them.
std::string g_record;
bool g_quit = false;

constexpr borrin::AEKeyword kNoteKeyword = 0x6e6f7465;  // 'note'
constexpr borrin::OSErr kFileNotFound = -43;

// Opens, appends and closes for every line, so another process reading the file sees each line as
// soon as it is written.
void Note(const std::string& line) { std::ofstream(g_record, std::ios::app) << line << '\n'; }

// Takes the first parameter with the keyword. A missing one and one that cannot be read as text
// both give an empty string.
std::string TextOf(const borrin::AppleEvent& event, borrin::AEKeyword keyword) {
    for (const auto& [key, desc] : event.parameters) {
        if (key == keyword) return borrin::XStringAppleEvent::stringWithAEDesc(&desc).value_or("");
    }
    return "";
}

borrin::OSErr OpenDocuments(const borrin::AppleEvent* event, borrin::AppleEvent* reply, std::intptr_t) {
    std::optional<std::string> path;
    // The path stays empty unless the direct object is an alias that can be decoded and resolved.
    for (const auto& [key, desc] : event->parameters) {
        const auto alias = key == borrin::keyDirectObject && desc.descriptorType == borrin::typeAlias
                               ? orvel::aliasRecordFromBytes(desc.data)
                               : std::nullopt;
        if (alias) path = orvel::resolveAlias(*alias);
    }
    // Noted before the error return, so a failed open leaves a line with "(none)" as well.
    Note("odoc " + path.value_or("(none)") + " note=" + TextOf(*event, kNoteKeyword));
    if (!path) return kFileNotFound;
    const std::string answer = "opened " + *path;
    reply->parameters.emplace_back(borrin::keyDirectObject,
                                   borrin::AEDesc{borrin::typeChar, {answer.begin(), answer.end()}, {}});
    return borrin::noErr;
}

borrin::OSErr Quit(const borrin::AppleEvent*, borrin::AppleEvent*, std::intptr_t) {
    Note("quit");
    // Only raises the flag. The handler still returns normally, and the run loop ends when it next
    // tests the condition.
    g_quit = true;
    return borrin::noErr;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for a bad command line, 3 for an event that is unknown or could not be
    // installed, 1 when the time ran out, 0 after quit.
    if (argc < 5 || std::string_view(argv[1]) != "--root" || std::string_view(argv[3]) != "--record")
        return 2;
    // Root and record file are set before a handler is installed, so no handler can run without
    // them.
    orvel::paths::setRoot(argv[2]);
    g_record = argv[4];
    for (int i = 5; i < argc; ++i) {
        const std::string_view event = argv[i];
        const bool installed =
            event == "odoc" ? borrin::AppleEventInstallHandler(borrin::kCoreEventClass,
                                                               borrin::kAEOpenDocuments, OpenDocuments)
            : event == "quit"
                ? borrin::AppleEventInstallHandler(borrin::kCoreEventClass, borrin::kAEQuitApplication, Quit)
                : false;
        if (!installed) return 3;
    }
    // Written after the last handler is in place, so whoever waits for this line cannot send an
    // event too early.
    Note("ready");
    orvel::RunLoop::main().runUntil([] { return g_quit; }, std::chrono::seconds(60));
    return g_quit ? 0 : 1;
}
