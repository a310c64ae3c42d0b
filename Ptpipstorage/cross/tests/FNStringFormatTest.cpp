/*
 * Checks how formatting sizes and reuses a string's buffer in the narrow and wide forms, and that
 * text which cannot be converted leaves the string empty.
 */
#include "Ptpipstorage/FNString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FNStringFormat, GrowsInSteps) {
    FNString s;
    s.Format("%s", std::string(1000, 'x').c_str());
    EXPECT_EQ(1000, s.Length());
    // Format rounds the capacity up, here from 1000 to 1024, whereas Append grows to the exact
    // need.
    EXPECT_EQ(1024, s.Capacity());

    FNWideString w;
    w.Format(L"%ls", std::wstring(1000, L'x').c_str());
    EXPECT_EQ(1000, w.Length());
    EXPECT_EQ(1024, w.Capacity());
}

TEST(FNStringFormat, ReusesAnOwnedBufferThatIsLargeEnough) {
    FNString s;
    s.OpenBuffer(300);
    const char* buffer = s.Text();
    s.Format("%d-%s", 42, "abcdefg");
    EXPECT_EQ(buffer, s.Text());
    EXPECT_STREQ("42-abcdefg", s.Text());

    FNString empty;
    empty.Format("%s", "");
    EXPECT_GE(empty.Capacity(), 256);
}

TEST(FNStringFormat, AnEncodingErrorEndsWithAnEmptyText) {
    FNWideString w(L"old");
    w.Format(L"%s", "\xFF\xFE");  // a narrow argument that is not valid multibyte text
    EXPECT_TRUE(w.IsEmpty());
}

}  // namespace
