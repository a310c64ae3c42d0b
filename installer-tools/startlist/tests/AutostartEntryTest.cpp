/*
 * Checks the entry format in both directions: hand-written texts are parsed for their item, and
 * texts made from difficult paths must parse back to the same path. File names are checked for
 * characters that would need quoting and for clashes between items of the same name.
 */
#include "AutostartEntry.h"

#include <gtest/gtest.h>

namespace {

TEST(AutostartEntry, ItemIsOurKeyElseTheExecProgram) {
    const struct {
        const char* text;
        std::optional<std::filesystem::path> item;
    } cases[] = {
        {"[Desktop Entry]\nExec=/usr/bin/a\nX-Orvel-Login-Item=/opt/x//y/\n", "/opt/x/y"},
        {"[Desktop Entry]\nX-Orvel-Login-Item=/opt/a\\\\b\\s\n", "/opt/a\\b "},
        {"[Desktop Entry]\nExec=/usr/bin/a --flag\n", "/usr/bin/a"},
        {"[Desktop Entry]\nExec=\"/opt/My App/prog\" %U\n", "/opt/My App/prog"},
        {"[Desktop Entry]\nExec=\"/opt/a\\\\\\\\b\"\n", "/opt/a\\b"},
        // "%%" is a plain "%" in Exec, quoted or not.
        {"[Desktop Entry]\nExec=/opt/100%%\n", "/opt/100%"},
        {"[Desktop Entry]\nExec=\"/opt/100%% sure\" %U\n", "/opt/100% sure"},
        {"[Other Group]\nExec=/usr/bin/a\n", std::nullopt},
        {"[Desktop Entry]\nName=x\n[Desktop Action new]\nExec=/usr/bin/a\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(startlist::itemOfEntry(c.text), c.item) << c.text;
}

TEST(AutostartEntry, EntryTextCarriesTheItemBackWhole) {
    for (const char* path : {"/opt/My App.app", "/opt/a\\b", "/opt/100% $HOME \"q\""}) {
        EXPECT_EQ(startlist::itemOfEntry(startlist::entryText(path)), std::filesystem::path(path)) << path;
        const auto name = startlist::entryFileName(path);
        EXPECT_TRUE(name.starts_with("orvel-") && name.ends_with(".desktop")) << name;
        EXPECT_EQ(name.find_first_of(" \\$\"%"), std::string::npos) << name;
    }
    // Both items are named x, so the difference must come from the hash.
    EXPECT_NE(startlist::entryFileName("/a/x"), startlist::entryFileName("/b/x"));
}

}  // namespace
