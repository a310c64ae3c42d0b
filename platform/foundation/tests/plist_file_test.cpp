/*
 * Tests that property lists survive a trip through a file or a buffer in XML and binary form, and
 * that failed writes leave the disk as it was. Most tests make a temporary folder, write through
 * writePlistFile or a plain stream, and read back through readPlistFile or fileText. The nesting
 * test also builds raw documents by hand, so the readers meet input that the writers refuse to
 * produce. The file-size test changes limits and signal handling for the whole process and puts
 * both back before it checks results.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <vector>

#include "FileText.h"
#include "TempFolder.h"
#include "orvel/plist.h"

using orvel::test::fileText;

namespace orvel {
namespace {

// The default-made end iterator closes the range. Hidden names count too, so a leftover temporary
// shows whatever it is called.
size_t entries_in(const std::filesystem::path& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

const Value prefs(Value::Dictionary{{"DestinationFolderPath", "/home/u/Pictures/Lumetra"},
                                    {"ShowWithApp", 1}});

TEST(PlistFile, BothFormatsWriteAndReadBack) {
  orvel::test::TempFolder dir("orvel-foundation");
  for (auto format : {PlistFormat::Xml, PlistFormat::Binary}) {
    // Both passes use the same path, so the second also replaces an existing file, and the name
    // cannot tell the reader which format it holds.
    const auto path = dir / "Lumetra.pref";
    std::string error;
    ASSERT_TRUE(writePlistFile(path, prefs, format, &error)) << error;
    const auto r = readPlistFile(path);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.format, format);
    EXPECT_EQ(*r.value, prefs);
    EXPECT_EQ(entries_in(dir.path()), 1u);  // no temporary left behind
  }
}

// `levels` arrays, each holding the next, the innermost empty.
Value nestedValue(int levels) {
  // The starting value is already one level, hence the loop from 1: three levels give [[[]]].
  Value value{Value::Array{}};
  for (int i = 1; i < levels; ++i) value = Value(Value::Array{std::move(value)});
  return value;
}

// The same written by hand, as another program could write what we would not.
std::string nestedXml(int levels) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  for (int i = 0; i < levels; ++i) text += "<array>";
  for (int i = 0; i < levels; ++i) text += "</array>";
  return text + "</plist>\n";
}

// Builds one object per level, object i referring to object i + 1, then the offset table and the
// trailer. Two levels give A1 00 01 at offset 8, A0 at offset 11, and a table at 12 holding 00 08
// 00 0B. Offsets and references are two bytes wide, so all of them must stay below 65536; 513
// levels end at 1545.
Data nestedBinary(int levels) {
  Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<std::uint64_t> offsets;
  for (int i = 0; i < levels; ++i) {
    offsets.push_back(out.size());
    if (i + 1 == levels) {
      out.push_back(0xA0);
    } else {
      // An array of one element, followed by the big-endian index of the object it holds.
      out.insert(out.end(),
                 {0xA1, static_cast<std::uint8_t>((i + 1) >> 8), static_cast<std::uint8_t>(i + 1)});
    }
  }
  const std::uint64_t table = out.size();
  for (auto o : offsets)
    out.insert(out.end(), {static_cast<std::uint8_t>(o >> 8), static_cast<std::uint8_t>(o)});
  // The trailer's numbers are big-endian and eight bytes wide, so only their last two bytes are
  // set: 513 objects give 2 and 1 in bytes 14 and 15. The root object's index stays 0, which is
  // the outermost array.
  Data trailer(32, 0);
  trailer[6] = 2;  // offset size
  trailer[7] = 2;  // reference size
  trailer[14] = static_cast<std::uint8_t>(offsets.size() >> 8);
  trailer[15] = static_cast<std::uint8_t>(offsets.size());
  trailer[30] = static_cast<std::uint8_t>(table >> 8);
  trailer[31] = static_cast<std::uint8_t>(table);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// What is written is read back, in either format, and what is not read is not written.
TEST(PlistFile, WritersAndReadersHoldOneNestingLimit) {
  // 257 levels are the first to need an object index above 255, and so a high byte in the
  // reference; 512 and 513 lie on either side of the limit.
  for (const int levels : {256, 257, 512, 513}) {
    const bool within = levels <= plist_max_depth;
    const Value value = nestedValue(levels);
    for (const auto format : {PlistFormat::Xml, PlistFormat::Binary}) {
      const char* name = format == PlistFormat::Xml ? "XML" : "binary";
      std::string error;
      std::optional<Data> written;
      if (format == PlistFormat::Xml) {
        // The text is copied into bytes so that both formats go through the same readPlist call
        // below; on failure the optional stays empty.
        if (const auto text = writeXmlPlist(value, &error)) written = Data(text->begin(), text->end());
      } else {
        written = writeBinaryPlist(value, &error);
      }
      EXPECT_EQ(written.has_value(), within) << name << " " << levels;
      if (written) {
        const auto back = readPlist(*written);
        ASSERT_TRUE(back) << name << " " << levels << ": " << back.error;
        EXPECT_TRUE(*back.value == value) << name << " " << levels;
      } else {
        EXPECT_EQ(error, "nesting deeper than 512") << name << " " << levels;
      }

      // Past the limit the writers give nothing to read, so only handmade input can show that the
      // readers refuse it as well.
      const auto made =
          format == PlistFormat::Xml ? readPlist(nestedXml(levels)) : readPlist(nestedBinary(levels));
      EXPECT_EQ(bool(made), within) << name << " " << levels << ": " << made.error;
      if (!within) {
        EXPECT_NE(made.error.find("nesting deeper than 512"), std::string::npos) << name << " " << made.error;
      }
    }
  }
}

TEST(PlistFile, ReadErrorsNameTheFile) {
  orvel::test::TempFolder dir("orvel-foundation");
  std::ofstream(dir / "broken.plist") << "<plist><dict>";
  // A plain open of a FIFO for reading waits for a writer, and none comes here: a reader that
  // waited would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((dir / "fifo.plist").c_str(), 0600), 0);
  const struct {
    std::filesystem::path path;
    const char* part;
  } cases[] = {
      {dir / "missing.plist", "cannot open"},
      {dir.path(), "not a regular file"},
      {dir / "fifo.plist", "not a regular file"},  // refused, not waited on
      {dir / "broken.plist", "broken.plist: XML"},
  };
  for (const auto& c : cases) {
    const auto r = readPlistFile(c.path);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find(c.part), std::string::npos) << r.error;
  }
}

TEST(PlistFile, FailedWriteLeavesTheOldFileWhole) {
  orvel::test::TempFolder dir("orvel-foundation");
  const auto path = dir / "settings.plist";
  ASSERT_TRUE(writePlistFile(path, prefs));
  const std::string before = fileText(path);

  // A value that cannot be written touches nothing.
  EXPECT_FALSE(writePlistFile(path, Value("\x01")));
  EXPECT_EQ(fileText(path), before);

  // A write cut short by the file-size limit (as by a full disk) fails and
  // leaves the old file and no temporary.
  const Value big(std::string(100000, 'x'));
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Growing a file past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // lets the write call fail with an error instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, since a process without privileges may raise that again up to
  // the hard limit but cannot raise the hard one.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string error;
  const bool written = writePlistFile(path, big, PlistFormat::Xml, &error);
  // The limit holds for every file this process writes, so it is lifted before the expectations
  // run.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(fileText(path), before);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(PlistFile, WriteIntoMissingFolderFails) {
  orvel::test::TempFolder dir("orvel-foundation");
  std::string error;
  EXPECT_FALSE(writePlistFile(dir / "no/such/folder/x.plist", prefs, PlistFormat::Xml, &error));
  EXPECT_NE(error.find("temporary"), std::string::npos) << error;
}

TEST(PlistFile, WriteReplacesALinkRatherThanWritingThroughIt) {
  orvel::test::TempFolder dir("orvel-foundation");
  std::ofstream(dir / "target") << "keep";
  std::filesystem::create_symlink(dir / "target", dir / "link.plist");
  // A write that opened this path would follow the link and overwrite "target".
  ASSERT_TRUE(writePlistFile(dir / "link.plist", prefs));
  EXPECT_EQ(fileText(dir / "target"), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.plist"));
}

TEST(PlistFile, AtomicWriteHandsTheFileToItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  orvel::test::TempFolder dir("orvel-foundation");
  const std::string text = "owned";
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // The two numbers differ so that a swapped user and group would show. They need no matching
  // accounts, as ownership is stored by number.
  ASSERT_TRUE(writeFileAtomically(dir / "owned", bytes, nullptr, 0600, FileOwner{4242, 4343}));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "owned").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  // The mask drops the file-type bits but keeps set-id and sticky bits, so a stray one of those
  // would fail the comparison.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(fileText(dir / "owned"), "owned");
}

TEST(PlistFile, FormatIsDetectedFromTheBytes) {
  EXPECT_EQ(readPlist(*writeBinaryPlist(prefs)).format, PlistFormat::Binary);
  EXPECT_EQ(readPlist(*writeXmlPlist(prefs)).format, PlistFormat::Xml);
  // A UTF-16 XML file with a byte-order mark reads too.
  const std::string xml = *writeXmlPlist(Value("x"));
  std::string utf16 = "\xff\xfe";
  // Swaps the first line for a declaration that names UTF-16 and keeps the rest. Each character is
  // ASCII, so adding a zero byte makes it one little-endian unit.
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + xml.substr(xml.find('\n'))) {
    utf16 += c;
    utf16 += '\0';
  }
  const auto r = readPlist(utf16);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(*r.value, Value("x"));
}

}  // namespace
}  // namespace orvel
