/*
 * Tests the rules for IP address texts and field layout as plain functions, without creating a
 * widget. Parsing, the check of a single octet and the layout are each compared with fixed
 * expected results.
 */
#include <gtest/gtest.h>

#include "widgets/ipv4_rules.h"

using namespace widgets;

namespace {

TEST(ParseIPStringTest, Table) {
  struct Case { const char* text; std::optional<IPOctets> expected; };
  // Three dots decide whether there is a result at all. After that, an empty, non-numeric or
  // out-of-range octet becomes 255, and whatever follows a fourth dot is ignored.
  const Case cases[] = {
      {"192.168.0.1", IPOctets{192, 168, 0, 1}},
      {"192.168.0.0", IPOctets{192, 168, 0, 0}},
      {"10.0.0", std::nullopt},  // no dot after the third octet
      {"1.2.3.4.5", IPOctets{1, 2, 3, 4}},
      {"1..3.4", IPOctets{1, 255, 3, 4}},
      {"300.1.1.1", IPOctets{255, 1, 1, 1}},
      {"abc.def.ghi.jkl", IPOctets{255, 255, 255, 255}},
      {"1.2.3.", IPOctets{1, 2, 3, 255}},
      {"256.-1.0.255", IPOctets{255, 255, 0, 255}},
      {"", std::nullopt},
      {"1.2", std::nullopt},
      {"1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIPString(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(ParseIPStringTest, FormatsBack) {
  EXPECT_EQ(FormatIPString({192, 168, 0, 1}), "192.168.0.1");
  EXPECT_EQ(FormatIPString(*ParseIPString(u"1..3.4")), "1.255.3.4");
}

TEST(CheckOctetTextTest, Table) {
  struct Case { const char* text; OctetCheck check; int value; };
  const Case cases[] = {
      {"", OctetCheck::Empty, 0},   {"0", OctetCheck::Valid, 0},   {"255", OctetCheck::Valid, 255},
      {"007", OctetCheck::Valid, 7}, {"256", OctetCheck::Invalid, 0}, {"300", OctetCheck::Invalid, 0},
      {"-1", OctetCheck::Invalid, 0}, {"1a", OctetCheck::Invalid, 0},
  };
  for (const Case& c : cases) {
    const OctetResult r = CheckOctetText(QString::fromLatin1(c.text));
    EXPECT_EQ(r.check, c.check) << c.text;
    // The value counts only for valid texts; the 0 in the other rows is a filler.
    if (c.check == OctetCheck::Valid) {
      EXPECT_EQ(r.value, c.value) << c.text;
    }
  }
}

TEST(LayoutIPFieldsTest, NewControlOf125By21) {
  const IPFieldLayout l = LayoutIPFields(125, 21, 9, 12);
  EXPECT_EQ(l.fieldWidth, 27);
  EXPECT_EQ(l.gap, 4);
  EXPECT_EQ(l.left, 0);
  EXPECT_EQ(l.top, 2);
  EXPECT_EQ(l.fieldHeight, 19);
  // Each field starts 27 + 4 = 31 after the one before. The last ends at 93 + 27 = 120, inside the
  // width of 125.
  const int expectedLefts[] = {0, 31, 62, 93};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l.FieldLeft(i), expectedLefts[i]);
  EXPECT_EQ(LayoutIPFields(125, 21, -9, -12).fieldWidth, 27);  // sizes count as absolute values
}

}  // namespace
