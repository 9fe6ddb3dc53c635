// NODELIST.BBS and nodelist.fon lines as written, read back the way the compiler reads them.
#include "fido/nodelist_text.h"

#include <gtest/gtest.h>

#include "fido/nodelist_fon.h"
#include "fido/nodelist_record.h"
#include "fido/word_scan.h"

namespace fido {

TEST(BbsLine, KeywordNumbersAndThreeWords) {
  std::string out;
  append_bbs_line({BbsKeyword::host, 124, 0, 9600, "Net_124", "1-214-555-1000", "Dallas_TX"}, &out);
  // The empty name and phone each become "_", the blank and tab in the city become "_", and the
  // cost is written with its sign.
  append_bbs_line({BbsKeyword::node, 7, -1, 32767, "", "", "a b\tc"}, &out);
  // The unpublished phone has no blanks, so it passes unchanged.
  append_bbs_line({BbsKeyword::hub, 200, 5, 300, "x", kUnpublishedPhone, "y"}, &out);
  append_bbs_line({BbsKeyword::country, 2, 0, 0, "z", "p", "c"}, &out);
  append_bbs_line({BbsKeyword::region, 24, 0, 0, "z", "p", "c"}, &out);
  EXPECT_EQ(out,
            "HOST 124 0 9600 Net_124 1-214-555-1000 Dallas_TX\r\n"
            "7 -1 32767 _ _ a_b_c\r\n"
            "HUB 200 5 300 x -Unpublished- y\r\n"
            "COUNTRY 2 0 0 z p c\r\n"
            "REGION 24 0 0 z p c\r\n");
}

TEST(BbsLine, LongTextsAreCutSoTheLineFits) {
  const std::string long_text(300, 'n');
  std::string out;
  // This is the widest possible line: the longest keyword, three six-character numbers and
  // 300-character texts.
  append_bbs_line({BbsKeyword::country, -32768, -32768, -32768, long_text, long_text, long_text}, &out);
  ASSERT_TRUE(out.ends_with("\r\n"));
  EXPECT_LE(out.size() - 2, kBbsLineMax);
  // Skips "COUNTRY ", which is eight characters, so the scan starts at the first number.
  const std::string fields = out.substr(8);
  LineScan scan{fields};
  std::string_view word;
  std::int16_t n = 0;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(scan_number(&scan, &n));
  // Every text is cut to the larger limit, so the test also expects revision 6's name limit and
  // revision 5's city limit to be the larger ones.
  for (std::size_t max : {kNameMax6, kPhoneMax, kCityMax5}) {
    ASSERT_TRUE(scan_word(&scan, &word));
    EXPECT_EQ(word.size(), max);
  }
  std::string eight_bit;
  // The two bytes at or above 0x80 are kept, and the trailing DEL becomes "_".
  append_bbs_word("M\xC3\xBCnchen\x7F", 38, &eight_bit);
  EXPECT_EQ(eight_bit, "M\xC3\xBCnchen_");
}

TEST(FonLine, FitsTheReaderAndKeepsTheFlagsThatSetBits) {
  std::string out;
  append_flag_line({124, 4115, 1, 0, 9600, "Some_BBS", "CM,XA"}, &out);
  EXPECT_EQ(out, "124 4115 1 0 9600 Some_BBS CM,XA\r\n");

  // A long list: the flags with bits come first, the rest while they fit.
  const std::string flags = "XA,V32B,V42B,V34,VFC,MNP,INA:some.very.long.host.name.example,IBN,ITN,#09, #02,U,ENC";
  out.clear();
  // Extreme numbers, a 60-character name and a long flag list together force the line to drop
  // flags.
  append_flag_line({-32768, -32768, 32767, 32767, 32767, std::string(60, 'n'), flags}, &out);
  const std::string line = out.substr(0, out.size() - 2);
  EXPECT_LE(line.size(), kFonLineMax);
  FlagEntry e = parse_flag_line(line);
  EXPECT_EQ(e.net, -32768);
  EXPECT_EQ(e.node, -32768);
  // Only #09 and #02 among these flags set bits in the parsed entry.
  EXPECT_EQ(e.flags, NODE_09 | NODE_02);
  // The bit-setting flags lead the list, and the blank before #02 is gone.
  EXPECT_NE(line.find(" #09,#02,XA,"), std::string::npos) << line;

  out.clear();
  append_flag_line({1, 2, 3, 4, 5, "", " V42 b ,CM"}, &out);
  // The empty name becomes "_", blanks around a flag are trimmed and inner ones become "_", and
  // CM, which has a bit, moves ahead.
  EXPECT_EQ(out, "1 2 3 4 5 _ CM,V42_b\r\n");
  out.clear();
  append_flag_line({1, 2, 3, 4, 5, "n", ""}, &out);
  // With no flags, the line ends right after the name with no trailing blank.
  EXPECT_EQ(out, "1 2 3 4 5 n\r\n");
}

}  // namespace fido
