/*
 * Runs the staged textmatch program and checks standard output, standard error and exit status
 * together. One test goes through a table of command lines: help, comparisons, prefix and suffix
 * tests, and errors. The other starts the tool by a relative path to see which name its usage
 * prints. Both take the expected usage from a literal copy in this file, so a change to the tool's
 * text must be repeated here.
 */
#include <gtest/gtest.h>

#include "RunProgram.h"
#include "StagedTool.h"

namespace {

using Outcome = orvel::test::Captured;

// The usage text, written out here as the scripts' authors read it (not built from the tool's code).
std::string usage(const std::string& name) {
    // The text carries {name} at both places where the tool prints its own name, in the heading
    // and in the example.
    std::string text =
        "\n{name} version 1.1.0.3000\n文字列に関するコマンドライン\n\n書式:\n    <対象文字列の指定>\n    "
        "-string <string>  引数から指定。省略して第1引数に指定文字列を設定することも可能。\n    \n    "
        "<処理種別>\n    -compare <string>  対象文字列と比較。-optionsを追加可能。\n                       "
        "0(Same) 1(Ascending) 2(Descending)のいずれかを返す。\n    -hasPrefix <string>  "
        "先頭に<string>を含むか。含む場合0。それ以外は非0。\n    -hasSuffix <string>  "
        "末端が<string>で終わるか。終わる場合0。それ以外は非0。\n    \n    <各処理共通パラメタ>\n    "
        "-options <option>...  比較処理などのオプション。以下が指定可能(処理によっては無効)。\n        "
        "CaseInsensitive Literal Backwards Anchored Numeric\n    \n使用例:\n    {name} -string '10.5.7' "
        "-compare '10.3.9' -options CaseInsensitive Numeric\n";
    // Searches from the start until no placeholder of 6 characters is left, so the name put in
    // must not itself contain "{name}".
    for (size_t at; (at = text.find("{name}")) != std::string::npos;) text.replace(at, 6, name);
    return text;
}

// Each row pairs the arguments with output, error text and status. Besides the plain cases, the
// rows fix the parser's rules: the last target wins ("first", "second"), a later operation keeps
// an earlier one's text, unknown option names are ignored, and -h wins over a complete comparison.
TEST(TextMatchTool, AnswersEachCommandLine) {
    const std::string u = usage("textmatch");
    // The verbose row with Numeric and Literal expects options:66, which is 64 + 2. The ".PKG" row
    // expects 1 although CaseInsensitive is given, because suffix tests ignore the options.
    const struct {
        std::vector<std::string> arguments;
        Outcome outcome;
    } cases[] = {
        {{}, {"", u, 22}},
        {{"-h"}, {"", u, 0}},
        {{"-?"}, {"", u, 0}},
        {{"-string", "a", "-compare", "b", "-h", "-v", "x"}, {"", u, 0}},
        {{"-string", "10.5.7", "-compare", "10.3.9", "-options", "CaseInsensitive", "Numeric"}, {"", "", 2}},
        {{"-string", "10.10", "-compare", "10.9", "-options", "numeric"}, {"", "", 2}},
        {{"-string", "10.10", "-compare", "10.9"}, {"", "", 1}},
        {{"-string", "10.10", "-compare", "10.9", "-options", "Unheard", "NUMERIC"}, {"", "", 2}},
        {{"-string", "10.10", "-compare", "10.9", "-options", "Unheard"}, {"", "", 1}},
        {{"-string", "1.0", "-compare", "1.0"}, {"", "", 0}},
        {{"-string", "ABC", "-compare", "abc", "-options", "CaseInsensitive"}, {"", "", 0}},
        {{"-v", "-string", "10.10", "-compare", "10.9", "-options", "Numeric", "Literal"},
         {"[@\"10.10\" compare:@\"10.9\" options:66];\n", "", 2}},
        {{"Installer.pkg", "-hasSuffix", ".pkg"}, {"", "", 0}},
        {{"Installer.pkg", "-hasSuffix", ".PKG", "-options", "CaseInsensitive"}, {"", "", 1}},
        {{"-v", "-string", "Installer.pkg", "-hasPrefix", "Inst"},
         {"[@\"Installer.pkg\" hasPrefix:@\"Inst\"];\n", "", 0}},
        {{"-v", "-string", "Installer.pkg", "-hasSuffix", "x"},
         {"[@\"Installer.pkg\" hasSuffix:@\"x\"];\n", "", 1}},
        {{"-string", "abc", "-hasPrefix", "b"}, {"", "", 1}},
        {{"-string", "first", "second", "-compare", "second"}, {"", "", 0}},
        {{"-string", "ab", "-compare", "a", "-hasPrefix"}, {"", "", 0}},
        {{"-compare", "x", "-string", "b", "-compare", "b"}, {"", "", 0}},
        {{"-v", "value"}, {"", "不明な引数です：value\n", 22}},
        {{"-string", "a"}, {"", "処理が指示されていません\n", 22}},
        {{"-v"}, {"", "処理が指示されていません\n", 22}},
        {{"-compare", "b"}, {"", "-compare: 対象文字列が指定されていません。\n", 22}},
        {{"-hasPrefix", "b"}, {"", "-hasPrefix: 対象文字列が指定されていません。\n", 22}},
        {{"-hasSuffix", "b"}, {"", "-hasSuffix: 対象文字列が指定されていません。\n", 22}},
        {{"abc", "-compare"}, {"", "-compare: 比較文字列が指定されていません。\n", 22}},
        {{"abc", "-hasPrefix"}, {"", "-hasPrefix: 比較文字列が指定されていません。\n", 22}},
        {{"abc", "-hasSuffix"}, {"", "-hasSuffix: 比較文字列が指定されていません。\n", 22}},
    };
    for (const auto& c : cases) {
        // The whole outcome is compared, so stray text on either stream fails a row even when the
        // status is right.
        EXPECT_EQ(orvel::test::runCaptured(
                      {.program = insttools::test::stagedTool("textmatch"), .arguments = c.arguments}),
                  c.outcome)
            << ::testing::PrintToString(c.arguments);
    }
}

// The usage names the tool by the last part of the path it was started by.
TEST(TextMatchTool, UsageNamesTheToolAsStarted) {
    // The working folder is the tool's own, so "./textmatch" resolves there. The expected usage
    // has plain "textmatch", showing that the "./" is dropped.
    const auto outcome =
        orvel::test::runCaptured({.program = "./textmatch",
                                  .arguments = {"-h"},
                                  .workingFolder = insttools::test::stagedTool("textmatch").parent_path()});
    EXPECT_EQ(outcome, (Outcome{"", usage("textmatch"), 0}));
}

}  // namespace
