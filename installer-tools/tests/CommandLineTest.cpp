// Every staged installer tool and application asked as a person at a terminal would ask: --help,
// an option it does not know, a file that is missing. Each answers with a message that says so and
// the exit status its scripts expect.
#include <gtest/gtest.h>

#include "RunProgram.h"
#include "StagedTool.h"

namespace {

using insttools::test::stagedTool;

struct Case {
    std::string tool;  // below the staged InstallerTools folder
    std::vector<std::string> arguments;
    int status;
    std::string outStart;  // what standard output begins with
    std::string said;      // a line on standard error (the log), or nothing
};

void expectAnswer(const Case& c) {
    SCOPED_TRACE(c.tool + " " + ::testing::PrintToString(c.arguments));
    // No display: the applications must not wait for a person.
    const auto outcome =
        orvel::test::runCaptured({.program = stagedTool(c.tool),
                                  .arguments = c.arguments,
                                  .environment = {"ORVEL_LOG=stderr", "DISPLAY=", "WAYLAND_DISPLAY="}});
    EXPECT_EQ(outcome.status, c.status) << outcome;
    EXPECT_TRUE(outcome.out.starts_with(c.outStart)) << outcome;
    if (c.said.empty()) {
        EXPECT_EQ(outcome.err, "") << outcome;
    } else {
        EXPECT_NE(outcome.err.find(c.said + "\n"), std::string::npos) << outcome;
    }
}

TEST(InstallerToolsCommandLine, HelpPrintsTheUsageAndSucceeds) {
    const std::pair<std::string, std::string> tools[] = {
        {"setupquery", "setupquery"},
        {"textmatch", "textmatch"},
        {"pidwatch", "pidwatch"},
        {"plistkeep", "plistkeep"},
        {"startlist", "startlist"},
        {"loginrun", "loginrun"},
        {"rootrun", "rootrun"},
        {"sologuard", "sologuard"},
        {"Lingprobe.app/Contents/MacOS/Lingprobe", "Lingprobe"},
        {"Alerion.app/Contents/MacOS/Alerion", "Alerion"},
        {"Helpdoor.app/Contents/MacOS/Helpdoor", "Helpdoor"},
        {"Tepsy.app/Contents/MacOS/Tepsy", "Tepsy"},
    };
    for (const auto& [tool, name] : tools) expectAnswer({tool, {"--help"}, 0, "usage: " + name, ""});
}

TEST(InstallerToolsCommandLine, AnUnknownOptionIsNamed) {
    const Case cases[] = {
        {"pidwatch", {"-bogus"}, 22, "", "不明な引数です：-bogus"},
        {"textmatch", {"a", "-compare"}, 22, "", "-compare: 比較文字列が指定されていません。"},
        {"plistkeep", {"/tmp/x", "frobnicate"}, 22, "", "Unknown arguments."},
        {"startlist", {"-bogus"}, 1, "", "Error: Unknown option [-bogus]."},
        // Always 0 and nothing on the output its scripts capture; the log names the option.
        {"setupquery", {"-bogus"}, 0, "", "<!> unknown option [-bogus]."},
        // --help later on the line is a value, not a request for the usage.
        {"rootrun",
         {"/nonexistent/tool", "--help"},
         127,
         "",
         "<!> unexpected exception: name[NSInvalidArgumentException] reason[start /nonexistent/tool: No such "
         "file or directory]."},
        {"Alerion.app/Contents/MacOS/Alerion", {"-bogus"}, 1, "", "<!> unknown option [-bogus]."},
        {"Tepsy.app/Contents/MacOS/Tepsy", {"-bogus"}, 0, "", "<!> no option."},
    };
    for (const auto& c : cases) expectAnswer(c);
}

TEST(InstallerToolsCommandLine, AMissingFileIsNamed) {
    const Case cases[] = {
        {"rootrun",
         {"/nonexistent/tool"},
         127,
         "",
         "<!> unexpected exception: name[NSInvalidArgumentException] reason[start /nonexistent/tool: No such "
         "file or directory]."},
        {"startlist",
         {"-removeItem", "/nonexistent/Tool.app"},
         1,
         "",
         "Note: Item [/nonexistent/Tool.app] does not exist."},
        {"pidwatch", {"-procPath", "/nonexistent/Tool.app", "-isRunning"}, 1, "", ""},
    };
    for (const auto& c : cases) expectAnswer(c);
}

// What ends a run a person started by hand is said on standard error, not only in the journal (the
// log is left at its default, so standard error holds nothing else), and said once: the launch
// steps run once.
TEST(InstallerToolsCommandLine, WhatEndsARunIsSaidOnceOnTheTerminal) {
    const struct {
        std::string tool;
        std::vector<std::string> arguments;
        bool logOnStandardError;  // the log's other lines there too
        std::vector<std::string> lines;
        int status;
    } cases[] = {
        {"Tepsy.app/Contents/MacOS/Tepsy", {}, false, {"usage:", "'Tepsy' [-confirm|-write]"}, 0},
        {"Tepsy.app/Contents/MacOS/Tepsy",
         {"-confirm"},
         false,
         {"<!> no display to ask on: nothing is written."},
         0},
        {"Alerion.app/Contents/MacOS/Alerion",
         {},
         false,
         {"<!> the alert cannot be shown (no display, or no panel): no answer is given."},
         1},
        {"Alerion.app/Contents/MacOS/Alerion",
         {"-operation", "Nope"},
         true,
         {"<!> no such operation preference [Nope].", "<!> no such operation type [(null)]."},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + " " + ::testing::PrintToString(c.arguments));
        std::vector<std::string> environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
        if (c.logOnStandardError) environment.push_back("ORVEL_LOG=stderr");
        const auto outcome = orvel::test::runCaptured(
            {.program = stagedTool(c.tool), .arguments = c.arguments, .environment = environment});
        EXPECT_EQ(outcome.status, c.status) << outcome;
        std::string whole;
        for (const auto& line : c.lines) {
            whole += line + "\n";
            size_t seen = 0;
            for (size_t at = 0; (at = outcome.err.find(line + "\n", at)) != std::string::npos;
                 at += line.size())
                ++seen;
            EXPECT_EQ(seen, 1u) << line << "\n" << outcome;
        }
        if (!c.logOnStandardError) {
            EXPECT_EQ(outcome.err, whole);
        }
    }
}

}  // namespace
