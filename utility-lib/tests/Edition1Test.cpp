/*
 * Checks the earlier logger, calls by selector, and a folder walk steered by its delegate. Log
 * output ends up in one shared list, either through the function given to the logger or through a
 * preprocess hook. Priority and hook are global, so the fixture empties the list before each of
 * its tests and restores both settings afterwards. Method and TreeRound both act on an XObject
 * with selectors defined on it. The walk hands each path to the delegate and reads the returned
 * number as a verdict on how to go on.
 */
#include <gtest/gtest.h>
#include <syslog.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Borrin/Edition1Logger.h"
#include "Borrin/TreeRound.h"
#include "DeepTree.h"
#include "Edition1Logger.h"
#include "TempFolder.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;

// At namespace scope because the two plain functions below cannot capture anything and have to
// share it with the tests.
std::vector<std::string> g_lines;
// Puts the number of the priority first, so an expected line starting with "3 " was written at
// LOG_ERR and one with "5 " at LOG_NOTICE.
void KeepLine(int priority, const char* line) { g_lines.push_back(std::to_string(priority) + " " + line); }
// What the exported functions would write to syslog, kept instead.
bool KeepAndSwallow(const char* function, std::uint64_t line, const char* text) {
    // Returning false swallows the message, so it is kept here and goes no further.
    g_lines.push_back(std::string(function) + ":" + std::to_string(line) + ": " + text);
    return false;
}

// Catches what the earlier logger writes, and puts priority and hook back afterwards.
class Edition1Log : public ::testing::Test {
protected:
    void SetUp() override { g_lines.clear(); }
    // Runs after a failed assertion too, so a test that stops early does not leave its priority or
    // hook to the next one.
    void TearDown() override {
        edition1::LogSetPriority(LOG_ERR);
        edition1::SetLogPreprocess(nullptr);
    }
    // The qualifier is needed: inside the fixture the bare name Edition1Log means the fixture
    // itself.
    const edition1::Edition1Log log{KeepLine};
};

TEST_F(Edition1Log, WritesFunctionLineAndTextAtThePriority) {
    EXPECT_EQ(edition1::LogGetPriority(), LOG_ERR);
    const orvel::Value value("v");
    // "%@" takes a pointer to a Value and prints its text, so 4 and "v" give "n=4 v".
    log.Core("f", 12, "n=%d %@", 4, &value);
    log.Core(nullptr, 1, nullptr);
    // The priority applies when a line is written: the two lines above keep their 3, and the ones
    // that follow get 5.
    edition1::LogSetPriority(LOG_NOTICE);
    EXPECT_EQ(edition1::LogGetPriority(), LOG_NOTICE);
    log.String("g", 2, "kept");
    const char* const vector[] = {"tool"};
    log.MainArguments(1, vector);
    // The number after "LogMainArguments:" is copied from the actual line, so the comparison does
    // not depend on where in the source the logger writes it. The endings are checked separately
    // below.
    EXPECT_EQ(g_lines, (std::vector<std::string>{
                           "3 f:12: n=4 v", "3 <unknown function>:1: <NULL>", "5 g:2: kept",
                           "5 LogMainArguments:" + g_lines[3].substr(g_lines[3].find(':') + 1),
                           "5 LogMainArguments:" + g_lines[4].substr(g_lines[4].find(':') + 1)}));
    ASSERT_EQ(g_lines.size(), 5u);
    EXPECT_TRUE(g_lines[3].ends_with(": argc=01"));
    EXPECT_TRUE(g_lines[4].ends_with(": argv[00]=tool"));
}

TEST_F(Edition1Log, TheHookSeesEveryMessageFirstAndMaySwallowIt) {
    // Static so that the hook can reach it without a capture. It outlives the test body, hence the
    // clear before use.
    static std::vector<std::string> seen;
    seen.clear();
    edition1::SetLogPreprocess([](const char* function, std::uint64_t line, const char* text) {
        seen.push_back(std::string(function) + ":" + std::to_string(line) + ":" + text);
        return std::string(text) != "secret";
    });
    log.String("f", 1, "secret");
    log.String("f", 2, "open");
    EXPECT_EQ(seen, (std::vector<std::string>{"f:1:secret", "f:2:open"}));
    // Both messages reached the hook, but only the one it answered with true was written.
    EXPECT_EQ(g_lines, (std::vector<std::string>{"3 f:2: open"}));
}

// Offers selectors with zero, one and two arguments, so the tests can pass too few or too many
// objects on purpose.
XObject Target() {
    XObject target;
    target.defineSelector("answer", 0, [](InvocationArguments&) { return orvel::Value(std::int64_t{42}); });
    target.defineSelector("echo:", 1, [](InvocationArguments& arguments) { return arguments[0]; });
    target.defineSelector("join:with:", 2, [](InvocationArguments& arguments) {
        return orvel::Value(*arguments[0]->asString() + *arguments[1]->asString());
    });
    return target;
}

TEST(Method, PerformsTheSelectorOnItsTarget) {
    XObject target = Target();
    EXPECT_EQ(Method::methodWithTarget(nullptr, "answer"), nullptr);
    EXPECT_EQ(Method::methodWithTarget(&target, nullptr), nullptr);
    EXPECT_FALSE(Method(target, "missing:").responds());
    // Performing a selector the target lacks gives an empty result.
    EXPECT_FALSE(Method(target, "missing:").perform());
    EXPECT_TRUE(Method(target, "answer").responds());
    EXPECT_EQ(Method(target, "answer").perform(), orvel::Value(std::int64_t{42}));
    const orvel::Value a("a"), b("b");
    EXPECT_EQ(Method(target, "echo:").performWithObject(&a), a);
    EXPECT_EQ(Method(target, "join:with:").performWithObject(&a, &b), orvel::Value("ab"));
    EXPECT_EQ(Method(target, "echo:").performWithObject(&a, &b), a)
        << "objects beyond its arguments are left out";
}

// A delegate that records each path (relative to `root`) and answers from `verdicts` (0 otherwise).
struct Recorder {
    // The selector's lambda captures this, so a Recorder has to stay where it was built. A copy or
    // a move would leave the delegate writing into the old object.
    explicit Recorder(fs::path folder, std::map<std::string, std::int32_t> answers = {})
        : root(std::move(folder)), verdicts(std::move(answers)) {
        delegate.defineSelector("treeRoundEvaluatePath:", 1, [this](InvocationArguments& arguments) {
            // Made relative to the root, so the expected lists can say "a/x" whatever the
            // temporary folder is called.
            const std::string path = fs::path(*arguments[0]->asString()).lexically_relative(root).string();
            visited.push_back(path);
            // Thrown after the path is recorded; a file of this name is how a test makes the
            // delegate fail.
            if (path == "throws") throw std::runtime_error("boom");
            const auto verdict = verdicts.find(path);
            return orvel::Value(std::int64_t{verdict == verdicts.end() ? 0 : verdict->second});
        });
    }
    fs::path root;
    std::map<std::string, std::int32_t> verdicts;
    std::vector<std::string> visited;
    XObject delegate;
};

TEST(TreeRound, WalksLevelByLevelUnderTheVerdicts) {
    orvel::test::TempFolder folder{"borrin-round"};
    folder.file("a/x", "x");
    folder.file("a/y/deep", "d");
    folder.file("b/z", "z");
    folder.file("c", "c");
    fs::create_directory_symlink(folder.path(), folder / "loop");  // queued, never entered
    const std::vector<std::string> root{folder.path().string()};
    const std::vector<std::string> both{(folder / "a").string(), (folder / "b").string()};
    struct Case {
        const char* name;
        // A reference to root or both above, which therefore have to outlive the cases.
        const std::vector<std::string>& start;
        std::map<std::string, std::int32_t> verdicts;
        std::vector<std::string> visited;
    };
    // The entries of one level come in name order before anything deeper. With no verdicts, a, b,
    // c and loop come first, then a/x, a/y and b/z, then a/y/deep. Verdict 2 on a/x drops a/y and
    // what lies under it, and the walk goes on with b. Verdict 1 on a keeps a/x and a/y out, while
    // 0x200 on the file c changes nothing. 0x102 combines 0x100 with 2 and ends the walk at once.
    const Case cases[] = {
        {"descend everywhere", root, {}, {"a", "b", "c", "loop", "a/x", "a/y", "b/z", "a/y/deep"}},
        {"stop on the first", root, {{"a", 0x100}}, {"a"}},
        {"stop wins over skip", root, {{"a", 0x102}}, {"a"}},
        {"skip the rest of one folder", both, {{"a/x", 2}}, {"a/x", "b/z"}},
        {"leave an entry alone", root, {{"a", 1}, {"c", 0x200}}, {"a", "b", "c", "loop", "b/z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case, since visited would otherwise still hold the paths of
        // the case before.
        Recorder recorder(folder.path(), c.verdicts);
        // A walk ended early by a verdict still counts as a success.
        EXPECT_TRUE(TreeRound().start(&c.start, &recorder.delegate));
        EXPECT_EQ(recorder.visited, c.visited);
    }
}

// The starting folder is the caller's, a link to a folder included; a tree deeper than a walk
// goes is a failure the caller sees.
TEST(TreeRound, StartsWhereTheCallerSaysAndSaysWhenItWasCutShort) {
    orvel::test::TempFolder folder{"borrin-round"};
    folder.file("real/x", "x");
    folder.file("real/y/z", "z");
    fs::create_directory_symlink(folder / "real", folder / "link");
    const std::vector<std::string> throughLink{(folder / "link").string()};
    Recorder recorder(folder.path());
    EXPECT_TRUE(TreeRound().start(&throughLink, &recorder.delegate));
    // The given link is entered and its name stays in the paths, unlike a link met during the
    // walk, which is reported but not entered.
    EXPECT_EQ(recorder.visited, (std::vector<std::string>{"link/x", "link/y", "link/y/z"}));

    orvel::test::TempFolder deep{"borrin-round-deep"};
    ASSERT_TRUE(MakeDeepTree(deep.path(), 520));
    const std::vector<std::string> deepRoot{deep.path().string()};
    Recorder everywhere(deep.path());
    EXPECT_FALSE(TreeRound().start(&deepRoot, &everywhere.delegate)) << "folders left below 512 levels";
    // One entry is seen on each level, so 512 of the 520 levels are visited and 8 are left.
    EXPECT_EQ(everywhere.visited.size(), 512u);
    // Verdict 1 on the 512th entry tells the walk not to enter it. As many levels are walked as
    // before, but no folder is left waiting, so the result turns to true.
    Recorder notTheLast(deep.path(), {{everywhere.visited.back(), 1}});
    EXPECT_TRUE(TreeRound().start(&deepRoot, &notTheLast.delegate)) << "nothing left to walk";
}

TEST_F(Edition1Log, TreeRoundRefusesBadInputAndLogsWhatItsDelegateThrows) {
    orvel::test::TempFolder folder{"borrin-round"};
    folder.file("throws", "t");
    const std::vector<std::string> root{folder.path().string()}, none;
    Recorder recorder(folder.path());
    XObject mute;
    // The walk does not write through the log member of the fixture, so its messages are caught
    // with the hook.
    edition1::SetLogPreprocess(KeepAndSwallow);
    EXPECT_FALSE(TreeRound().start(nullptr, &recorder.delegate));
    EXPECT_FALSE(TreeRound().start(&none, &recorder.delegate));
    EXPECT_FALSE(TreeRound().start(&root, nullptr));
    EXPECT_FALSE(TreeRound().start(&root, &mute));
    // A null list, an empty list, a null delegate and a delegate without the selector are all
    // refused without a log line.
    EXPECT_TRUE(g_lines.empty());
    // The exception does not reach the caller: it becomes a false result and one log line with its
    // type and text.
    EXPECT_FALSE(TreeRound().start(&root, &recorder.delegate));
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_TRUE(g_lines[0].ends_with(": unexpected exception: name[std::runtime_error] reason[boom]"))
        << g_lines[0];
}

}  // namespace
}  // namespace borrin
