/*
 * Checks the helpers for bundles, folder walks, byte data and property lists. Bundles and folders
 * are built in a temporary folder and then compared by path, while data and property lists are
 * converted in memory and back. The optional results are tested for both outcomes: a value for
 * good input and an empty one for null, malformed or inexpressible input.
 */
#include "Borrin/FoundationExtensions.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "TempFolder.h"

namespace borrin {
namespace {

TEST(FoundationBundles, PathsBesideTheBundle) {
    orvel::test::TempFolder folder{"borrin-beside"};
    // The property list has no identifier, so the name falls back to the bundle's folder name
    // without its extension. Named.app below does have one, and there the identifier wins.
    folder.file("Applications/Tool.app/Contents/Info.plist", "<plist><dict/></plist>");
    const auto bundle = orvel::Bundle::open(folder / "Applications/Tool.app");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(XBundleInfo::identifiedName(*bundle), "Tool");
    EXPECT_EQ(XBundlePath::executablePath(*bundle, "stopper"),
              (folder / "Applications/Tool.app/Contents/MacOS/stopper").string())
        << "whether or not it exists";
    EXPECT_EQ(XBundlePath::directoryPath(*bundle), (folder / "Applications").string());
    EXPECT_EQ(XBundlePath::neighborPath(*bundle, "Other.app"), (folder / "Applications/Other.app").string());
    folder.file("Applications/Named.app/Contents/Info.plist",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                "<string>com.orvel.named</string></dict></plist>");
    EXPECT_EQ(XBundleInfo::identifiedName(*orvel::Bundle::open(folder / "Applications/Named.app")),
              "com.orvel.named");
}

TEST(FoundationFiles, SubpathsAreRelativeAndTheWalkStops) {
    orvel::test::TempFolder folder{"borrin-subpaths"};
    folder.file("sub/file", "f");
    std::vector<std::string> seen;
    const std::string root = folder.path().string();
    // The callback captures nothing and gets its vector through the user pointer, which has to be
    // the type it casts to. It receives the root as it was passed in plus a path relative to it,
    // and the folder sub arrives before the file inside it.
    XFileManager::enumerateSubpathsAtPath(
        &root,
        [](const std::string& r, const std::string& relative, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(r + "|" + relative);
            return true;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{root + "|sub", root + "|sub/file"}));
}

TEST(FoundationData, BytesAndPropertyLists) {
    orvel::Data data{1, 2, 3};
    // The copy is owned by the caller and released with free. Empty data yields a null pointer
    // instead of an allocation of no bytes.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> copy(XDataValue::callocCopy(data), &std::free);
    EXPECT_EQ(copy.get()[1], 2);
    EXPECT_EQ(XDataValue::callocCopy(orvel::Data{}), nullptr);
    // Removing two of three bytes leaves the last. Asking for five when one is left just empties
    // the data, so a count beyond the size is clamped and does not wrap.
    XMutableData::deleteHead(data, 2);
    EXPECT_EQ(data, orvel::Data{3});
    XMutableData::deleteHead(data, 5);
    EXPECT_TRUE(data.empty());

    const orvel::Value list(orvel::Value::Dictionary{{"k", orvel::Value(1)}});
    // The data form and the string form of one value have to hold the same bytes, and parsing that
    // text has to give the value back.
    const auto xml = XDataCreate::dataWithPropertyList(&list);
    ASSERT_TRUE(xml);
    const auto text = XPropertyListObject::propertyListXMLString(list);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(xml->begin(), xml->end()), *text);
    EXPECT_EQ(XPropertyListString::propertyListForMutability(*text, kCFPropertyListImmutable), list);
    // The element is never closed, so parsing gives an empty result and no partial value.
    EXPECT_FALSE(XPropertyListString::propertyListForMutability("<plist>", kCFPropertyListImmutable));
    EXPECT_EQ(XPropertyListObject::propertyListCopyForMutability(list, kCFPropertyListMutableContainers),
              list);
    const orvel::Value badText(std::string("\x01"));
    EXPECT_FALSE(XDataCreate::dataWithPropertyList(&badText)) << "XML cannot carry it";
    EXPECT_FALSE(XDataCreate::dataWithPropertyList(nullptr));
}

}  // namespace
}  // namespace borrin
