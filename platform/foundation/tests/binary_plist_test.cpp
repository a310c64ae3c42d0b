/*
 * Checks the binary property-list reader and writer from both sides. Written values must read back
 * equal, and every shortened copy of a written document must fail with an error text. Documents
 * put together byte by byte then bring in faults such as cycles, bad references and wrong lengths.
 * handmade builds the small ones with one-byte fields, while the deep chain has too many objects
 * for that and lays out its own two-byte table and trailer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "orvel/plist.h"

namespace orvel {
namespace {

// One value of many kinds, with sizes picked at the edges of the encoding: integers on both sides
// of a width change and at the 64-bit limits, and lengths above 14, which no longer fit in the
// marker byte. The test builds it twice and compares, so it must give an equal value each time.
Value everything() {
  Value::Array many;
  for (int i = 0; i < 300; ++i)  // over 255 objects: two-byte references
    many.push_back(Value(i * 1000));
  return Value(Value::Dictionary{
      {"ascii", "Orvel"},
      {"unicode", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
      {"long string over fifteen", std::string(70000, 'x')},  // long lengths and four-byte offsets
      {"ints", Value::Array{Value(0), Value(255), Value(256), Value(65536), Value(Integer(INT64_MIN)),
                            Value(Integer(-1)), Value(Integer::fromUnsigned(UINT64_MAX))}},
      {"real", -1.25},
      {"bools", Value::Array{Value(true), Value(false)}},
      {"date", Date{-1.5}},
      {"data", Data(20, 0xab)},
      {"many", std::move(many)},
      {"nested", Value::Dictionary{{"ascii", "Orvel"}, {"empty", Value::Array{}}}},
  });
}

TEST(BinaryPlist, WriteThenReadGivesTheSameValue) {
  const auto bytes = writeBinaryPlist(everything());
  ASSERT_TRUE(bytes);
  const auto back = readPlist(*bytes);
  ASSERT_TRUE(back) << back.error;
  // readPlist is not told the format, so this shows that it recognised it from the bytes.
  EXPECT_EQ(back.format, PlistFormat::Binary);
  EXPECT_EQ(*back.value, everything());
}

TEST(BinaryPlist, SingleValueRoots) {
  for (const Value& v : {Value("x"), Value(7), Value(true), Value(Data{}), Value(Value::Dictionary{})}) {
    const auto back = readPlist(*writeBinaryPlist(v));
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(*back.value, v);
  }
}

TEST(BinaryPlist, EveryTruncationIsAnError) {
  const auto bytes = *writeBinaryPlist(Value(Value::Dictionary{{"a", Value::Array{Value(1), Value("b")}}}));
  // Runs from the empty prefix to the one lacking only the last byte. The trailer is the last 32
  // bytes, so each cut shifts or removes it.
  for (size_t n = 0; n < bytes.size(); ++n) {
    const auto r = readBinaryPlist(std::span(bytes.data(), n));
    EXPECT_FALSE(r) << "prefix of " << n << " bytes";
    EXPECT_FALSE(r.error.empty());
  }
}

// Builds a bplist00 from hand-made objects; one-byte offsets and references.
Data handmade(const std::vector<Data>& objects, std::uint8_t top = 0, std::uint64_t count_override = 0) {
  Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<std::uint8_t> offsets;
  for (const auto& o : objects) {
    // Taken before the object is appended, so it is the object's first byte: the first one starts
    // at 8, after the header. One byte per offset means that the objects must end by byte 255.
    offsets.push_back(static_cast<std::uint8_t>(out.size()));
    out.insert(out.end(), o.begin(), o.end());
  }
  const std::uint8_t table = static_cast<std::uint8_t>(out.size());
  out.insert(out.end(), offsets.begin(), offsets.end());
  // Zero means the true count; another value lets a test declare a count that the table does not
  // have.
  const std::uint64_t count = count_override ? count_override : objects.size();
  Data trailer(32, 0);
  // Bytes 6 and 7 give the width of an offset and of a reference, one byte each.
  trailer[6] = 1;
  trailer[7] = 1;
  // Big-endian over bytes 8 to 15: a count of 1000, 0x3E8, puts 3 in byte 14 and 0xE8 in byte 15.
  for (int i = 0; i < 8; ++i) trailer[8 + i] = static_cast<std::uint8_t>(count >> (56 - 8 * i));
  // The top object and the table position are eight-byte fields as well; only their lowest bytes
  // are set, as the values fit in one.
  trailer[23] = top;
  trailer[31] = table;
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// Object 0 is a dictionary of one entry with key 1 and value 2. Object 2 is an array of objects 3
// and 1, so the string is reached by two paths. That is sharing and not a cycle, and must be
// accepted.
TEST(BinaryPlist, HandmadeDocumentReads) {
  // { "k" = ( 1, "k" ) } with the string shared as key and element.
  const auto r = readBinaryPlist(handmade({{0xD1, 1, 2}, {0x51, 'k'}, {0xA2, 3, 1}, {0x10, 1}}));
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(*r.value, Value(Value::Dictionary{{"k", Value::Array{Value(1), Value("k")}}}));
}

TEST(BinaryPlist, MalformedDocumentsGiveAClearError) {
  const struct {
    const char* name;
    Data bytes;
    // Only a part of the message is compared, enough to show that the intended check fired and not
    // some other one.
    const char* error_part;
  } cases[] = {
      {"self-containing array", handmade({{0xA1, 0}}), "contains itself"},
      {"cycle through two arrays", handmade({{0xA1, 1}, {0xA1, 0}}), "contains itself"},
      {"reference past the table", handmade({{0xA1, 9}}), "out of range"},
      {"top object past the table", handmade({{0x10, 1}}, 5), "top object"},
      {"count larger than the table", handmade({{0x10, 1}}, 0, 1000), "offset table"},
      {"string longer than the file", handmade({{0x5F, 0x10, 200}}), "outside"},
      {"data length field past the end", handmade({{0x4F, 0x13}}), "length field"},
      {"array running into the table", handmade({{0xAE, 0}}), "outside"},
      {"non-string key", handmade({{0xD1, 1, 1}, {0x10, 3}}), "key is not a string"},
      {"unpaired surrogate", handmade({{0x61, 0xD8, 0x3D}}), "surrogate"},
      {"unknown marker", handmade({{0x70}}), "unsupported"},
      {"UID object", handmade({{0x80, 1}}), "unsupported"},
      {"bad real size", handmade({{0x21, 0, 0}}), "real"},
      {"128-bit integer beyond 64 bits", handmade({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}),
       "beyond 64 bits"},
  };
  for (const auto& c : cases) {
    const auto r = readBinaryPlist(c.bytes);
    EXPECT_FALSE(r) << c.name;
    EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.name << " gave: " << r.error;
  }
}

TEST(BinaryPlist, SharedObjectsCannotExpandWithoutBound) {
  // Forty arrays, each holding the next one twice: 2^40 leaves if expanded.
  std::vector<Data> objects;
  // Object i refers to i + 1, and the last array to the integer added after the loop, so there is
  // no cycle to detect. The objects end at 8 + 40 * 3 + 2 = 130, which still fits the one-byte
  // table position.
  for (std::uint8_t i = 0; i < 40; ++i)
    objects.push_back({0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)});
  objects.push_back({0x10, 1});
  const auto r = readBinaryPlist(handmade(objects));
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("too many objects"), std::string::npos) << r.error;
}

TEST(BinaryPlist, DeepNestingIsRefused) {
  // A chain of 600 one-element arrays (two-byte references).
  const size_t n = 600;
  Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<std::uint64_t> offsets;
  for (size_t i = 0; i < n; ++i) {
    // Object i sits at 8 + 3 * i, so the offsets soon pass 255 and need two bytes, high byte
    // first.
    offsets.push_back(out.size());
    out.insert(out.end(), {0xA1, static_cast<std::uint8_t>((i + 1) >> 8), static_cast<std::uint8_t>(i + 1)});
  }
  offsets.push_back(out.size());
  out.insert(out.end(), {0x10, 1});
  const std::uint64_t table = out.size();
  for (auto o : offsets)
    out.insert(out.end(), {static_cast<std::uint8_t>(o >> 8), static_cast<std::uint8_t>(o)});
  Data trailer(32, 0);
  trailer[6] = 2;
  trailer[7] = 2;
  // 601 objects is 0x0259, so these bytes are 2 and 0x59. The top object field stays zero, which
  // names the outermost array.
  trailer[14] = static_cast<std::uint8_t>(offsets.size() >> 8);
  trailer[15] = static_cast<std::uint8_t>(offsets.size());
  trailer[30] = static_cast<std::uint8_t>(table >> 8);
  trailer[31] = static_cast<std::uint8_t>(table);
  out.insert(out.end(), trailer.begin(), trailer.end());
  const auto r = readBinaryPlist(out);
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("nesting"), std::string::npos) << r.error;
}

TEST(BinaryPlist, WriterRefusesInvalidUtf8) {
  std::string error;
  // The byte C3 opens a two-byte UTF-8 sequence that never gets its second byte.
  EXPECT_FALSE(writeBinaryPlist(Value("\xc3"), &error));
  EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
}

}  // namespace
}  // namespace orvel
