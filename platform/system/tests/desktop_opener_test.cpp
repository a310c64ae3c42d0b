/*
 * Checks how a target is handed to an opener program, with a small shell script in the opener's
 * place that records its arguments in its own folder. The first test polls for that record and
 * compares it byte for byte, and the second names an opener that does not exist and expects false
 * with an error text.
 */
#include "orvel/desktop_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "FileText.h"
#include "TempFolder.h"
#include "WaitFor.h"

using orvel::test::fileText;

namespace {

// An opener that writes how many arguments it got and the first, then renames the record into place.
std::filesystem::path RecordingOpener(const std::filesystem::path& folder) {
  const std::filesystem::path opener = folder / "opener";
  // The test polls for "args" and reads it at once, so the script fills "args.new" first: a rename
  // shows the record complete or not at all.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/args.new\" && "
                           "mv \"$(dirname \"$0\")/args.new\" \"$(dirname \"$0\")/args\"\n";
  ::chmod(opener.c_str(), 0755);
  return opener;
}

TEST(DesktopOpener, HandsTheTargetOverAsOneArgumentWithoutAShell) {
  orvel::test::TempFolder folder("desktop-opener");
  const std::string target =
      (folder.path() / "Help Book; touch pwned $(touch pwned2) `touch pwned3`.html").string();
  ASSERT_TRUE(orvel::openWithDesktop(target, nullptr, RecordingOpener(folder.path())));
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder.path() / "args"); }));
  // Splitting the target at its spaces would give a count above 1 and a first argument that stops
  // at "Help".
  EXPECT_EQ(fileText(folder.path() / "args"), "1\n" + target + "\n");
  for (const char* name : {"pwned", "pwned2", "pwned3"}) {
    EXPECT_FALSE(std::filesystem::exists(folder.path() / name)) << name;
  }
}

TEST(DesktopOpener, MissingOpenerIsReported) {
  orvel::test::TempFolder folder("desktop-opener");
  std::string error;
  EXPECT_FALSE(orvel::openWithDesktop("http://example.invalid/", &error, folder.path() / "no-opener"));
  EXPECT_FALSE(error.empty());
}

}  // namespace
