// A UTF-8 locale compiled (localedef) into a folder of the test's own, for programs started with
// its environment: the machine need not have it generated.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunProgram.h"
#include "TempFolder.h"

namespace orvel::test {

class PrivateLocale {
public:
    // `language` as a locale names it: "de_DE".
    explicit PrivateLocale(const std::string& language) : language_(language), name_(language + ".UTF-8") {
        EXPECT_EQ(runProgram({"localedef", "-i", language, "-f", "UTF-8", (folder_.path() / name_).string()}),
                  0)
            << "localedef cannot make " << name_;
    }

    // The folder for LOCPATH and the locale's name ("de_DE.UTF-8"), for the test's own process.
    const std::filesystem::path& folder() const { return folder_.path(); }
    const std::string& name() const { return name_; }

    // What a program started in the locale has in its environment: the C library's locale and
    // the language the program's own look-up of the preferred localization reads first.
    std::vector<std::string> environment() const {
        return {"LOCPATH=" + folder_.path().string(), "LC_ALL=" + name_, "LANG=" + name_,
                "LANGUAGE=" + language_};
    }

private:
    TempFolder folder_{"private-locale"};
    std::string language_, name_;
};

}  // namespace orvel::test
