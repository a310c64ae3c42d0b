#pragma once

#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>
#include "TestPlaces.h"

#include "FileText.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ovvtest {

using orvel::test::fileText;

inline COvvStringData Utf8(const std::string& text) {
    COvvStringData string;
    string.InitWithUtf8(text.c_str());
    return string;
}

inline std::string Text(const COvvStringData& string) { return string.GetPtrUtf8(); }

inline COvvFilePath PathOf(const std::string& text) {
    COvvFilePath path;
    const COvvStringData string = Utf8(text);
    path.Initialize(&string);
    return path;
}

// A fresh folder, removed with everything in it at the end of the test. It lies in the
// build tree, whose file system keeps user extended attributes (tmpfs did not before Linux 6.6).
class TempFolder {
public:
    TempFolder()
        : m_folder("ovvtest",
                   std::filesystem::path(orvel::test::stageFolder()).parent_path() / "rtl-test-tmp") {}
    const std::filesystem::path& Path() const { return m_folder.path(); }
    std::string operator/(const std::string& name) const { return (m_folder / name).string(); }
    std::string MakeFile(const std::string& name, const std::string& content = "") const {
        return m_folder.file(name, content).string();
    }
    std::string MakeFolder(const std::string& name) const { return m_folder.folder(name).string(); }

private:
    orvel::test::TempFolder m_folder;
};

}  // namespace ovvtest
