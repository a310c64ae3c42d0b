// Debian's plistutil (libplist) is an independent reader and writer of both
// formats: what we write must read there, and what it writes must read here.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TempFolder.h"
#include "orvel/plist.h"

namespace orvel {
namespace {

const char* plistutil = "/usr/bin/plistutil";

Value sample() {
  return Value(Value::Dictionary{
      {"CFBundleIdentifier", "com.orvel.installer.plistkeep"},
      {"Unicode \xe6\x97\xa5\xe6\x9c\xac", "caf\xc3\xa9 & <tags>"},
      {"HotPlugActionArray", Value::Array{Value("/Applications/A.app"), Value("/Applications/B.app")}},
      {"Numbers",
       Value::Array{Value(0), Value(-1), Value(65536), Value(Integer(INT64_MIN)),
                    Value(Integer::fromUnsigned(UINT64_MAX)), Value(-0.5), Value(0.1), Value(1e-7)}},
      {"Flags", Value::Array{Value(true), Value(false)}},
      {"Last Connect Date", Date::fromUnix(1364808600)},
      {"Blob", Data{0, 1, 2, 253, 254, 255}},
      {"Empty", Value::Dictionary{}},
  });
}

TEST(Plistutil, ConvertsWhatWeWriteIntoFilesWeRead) {
  // A judge that scripts/setup installs: missing, it fails the test instead of skipping it.
  ASSERT_EQ(access(plistutil, X_OK), 0) << "plistutil (package libplist-utils) is missing: run scripts/setup";
  orvel::test::TempFolder dir("orvel-foundation");
  const struct {
    PlistFormat ours;
    const char* theirs;
  } cases[] = {
      {PlistFormat::Xml, "bin"},
      {PlistFormat::Xml, "xml"},
      {PlistFormat::Binary, "xml"},
      {PlistFormat::Binary, "bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ours == PlistFormat::Xml ? "xml" : "bin") + " -> " + c.theirs);
    const auto ours = dir / "ours.plist", theirs = dir / "theirs.plist";
    ASSERT_TRUE(writePlistFile(ours, sample(), c.ours));
    std::string command = plistutil;
    command.append(" -i '").append(ours.string()).append("' -o '").append(theirs.string());
    command.append("' -f ").append(c.theirs).append(" 2>&1");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto back = readPlistFile(theirs);
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(back.format, std::string(c.theirs) == "xml" ? PlistFormat::Xml : PlistFormat::Binary);
    EXPECT_EQ(*back.value, sample()) << back.value->description();
  }
}

}  // namespace
}  // namespace orvel
