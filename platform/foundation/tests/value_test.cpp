/*
 * Pins down how the property-list value type behaves when copied, compared, converted, searched
 * and printed. The copy, lookup and description tests share one small nested tree, built anew on
 * each call, so a test can change its copy without touching another's. Numbers are tested at the
 * edges of the signed and unsigned 64-bit ranges and with NaN, where a conversion has to report
 * "no value" instead of a wrong number.
 */
#include "orvel/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvel {
namespace {

Value sample_tree() {
  return Value(Value::Dictionary{
      {"name", "Lumetra"},
      {"count", 3},
      {"items", Value::Array{Value(1.5), Value(true), Value(Data{0xde, 0xad})}},
      {"nested", Value::Dictionary{{"when", Date{0}}}},
  });
}

TEST(Value, CopyIsDeep) {
  Value original = sample_tree();
  Value copy = original;
  // Both changes go into nested containers, since a copy that shared its children would show them
  // in the original too. The original is then compared with a newly built tree.
  copy.find("nested")->asDictionary()->insert_or_assign("when", Value("changed"));
  copy.find("items")->asArray()->push_back(Value("more"));
  EXPECT_EQ(original, sample_tree());
  EXPECT_NE(copy, original);
}

TEST(Value, EqualityDistinguishesKindsAndContents) {
  EXPECT_EQ(Value(1), Value(Integer(1)));
  EXPECT_NE(Value(1), Value(1.0));   // an integer never equals a real
  EXPECT_NE(Value(1), Value(true));  // nor a boolean
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_NE(Value(Value::Array{Value(1)}), Value(Value::Array{Value(1), Value(1)}));
  EXPECT_EQ(Value(Date{5}), Value(Date{5}));
}

TEST(Value, IntegerCoversSignedAndUnsigned64BitRanges) {
  const Integer min(std::numeric_limits<std::int64_t>::min());
  const Integer max_unsigned = Integer::fromUnsigned(std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(min.toString(), "-9223372036854775808");
  EXPECT_EQ(max_unsigned.toString(), "18446744073709551615");
  // 2^64-1 lies above the signed maximum and the minimum is negative, so each has no form in the
  // other range and the conversion comes back empty.
  EXPECT_FALSE(max_unsigned.asSigned());
  EXPECT_FALSE(min.asUnsigned());
  EXPECT_EQ(Integer::fromUnsigned(7), Integer(7));  // small unsigned values are ordinary integers
  EXPECT_EQ(Value(std::uint64_t{42}), Value(42));
}

TEST(Value, NumbersConvertLikeNumberObjects) {
  struct Case {
    Value v;
    std::optional<std::int64_t> i;
    std::optional<double> d;
    std::optional<bool> b;
  };
  // Reals lose their fraction towards zero: 2.9 gives 2 and -2.9 gives -2, where rounding down
  // would give -3. NaN counts as true, as it is not zero.
  const Case cases[] = {
      {Value(-3), -3, -3.0, true},
      {Value(0), 0, 0.0, false},
      {Value(2.9), 2, 2.9, true},
      {Value(-2.9), -2, -2.9, true},
      {Value(true), 1, 1.0, true},
      {Value(1e30), std::nullopt, 1e30, true},  // out of 64-bit range: no integer
      {Value(std::nan("")), std::nullopt, std::nullopt, true},
      {Value(Integer::fromUnsigned(~0ull)), std::nullopt, 18446744073709551615.0, true},
      {Value("5"), std::nullopt, std::nullopt, std::nullopt},  // strings are not numbers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.description());
    EXPECT_EQ(c.v.toInt64(), c.i);
    // NaN equals nothing, itself included, so its row leaves the double empty. For such rows the
    // value may give no double or NaN, but not an ordinary number.
    if (c.d) {
      EXPECT_EQ(c.v.toDouble(), c.d);
    } else if (c.v.toDouble()) {
      EXPECT_TRUE(std::isnan(*c.v.toDouble()));
    }
    EXPECT_EQ(c.v.toBool(), c.b);
  }
}

TEST(Value, FindLooksUpDictionaryKeysOnly) {
  const Value tree = sample_tree();
  ASSERT_NE(tree.find("name"), nullptr);
  EXPECT_EQ(*tree.find("name")->asString(), "Lumetra");
  EXPECT_EQ(tree.find("missing"), nullptr);
  EXPECT_EQ(Value("text").find("name"), nullptr);
}

TEST(Value, DescriptionIsReadable) {
  // Keys are printed in sorted order, not as listed: "name" comes first in the sample but third
  // here. Date{0} prints as the start of 2001.
  EXPECT_EQ(sample_tree().description(),
            "{\n"
            "    count = 3;\n"
            "    items = (\n"
            "        1.5,\n"
            "        true,\n"
            "        <dead>\n"
            "    );\n"
            "    name = Lumetra;\n"
            "    nested = {\n"
            "        when = 2001-01-01T00:00:00Z;\n"
            "    };\n"
            "}");
  // Lumetra stood bare above, but text with spaces, quotes or line ends is quoted and escaped, and
  // empty text becomes a visible pair of quotes.
  EXPECT_EQ(Value("two words \"quoted\"\n").description(), "\"two words \\\"quoted\\\"\\n\"");
  EXPECT_EQ(Value("").description(), "\"\"");
  EXPECT_EQ(Value(Value::Array{}).description(), "()");
}

}  // namespace
}  // namespace orvel
