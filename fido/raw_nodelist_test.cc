// Raw nodelists: line splitting, the CRC, the header line and data lines.
#include "fido/raw_nodelist.h"

#include <string>

#include <gtest/gtest.h>

namespace fido {

// Each case lists the expected lines and the byte-order-mark, Ctrl-Z and after-Ctrl-Z flags. The
// 3000-character line checks that lines have no length limit.
TEST(RawLines, LineEndsMarksAndLongLines) {
  const std::string long_line(3000, 'x');
  struct Case {
    std::string bytes;
    std::vector<std::string_view> lines;
    bool bom, mark, after;
  };
  // The cases cover CR LF with Ctrl-Z, LF alone, and CR CR LF without a final line end. They also
  // cover a byte-order mark with an empty line, where a CR LF after the Ctrl-Z does not set the
  // after flag, plus text after the Ctrl-Z and an empty file.
  const Case cases[] = {
      {"a\r\nb\r\n\x1A", {"a", "b"}, false, true, false},
      {"a\nb\n", {"a", "b"}, false, false, false},
      {"a\r\r\nb", {"a", "b"}, false, false, false},
      {"\xEF\xBB\xBF;A x\r\n\r\nc\r\n\x1A\r\n", {";A x", "", "c"}, true, true, false},
      {"a\r\n\x1A junk", {"a"}, false, true, true},
      {"", {}, false, false, false},
      {long_line + "\r\nz", {long_line, "z"}, false, false, false},
  };
  for (const Case& c : cases) {
    RawLines raw = split_raw_lines(c.bytes);
    // Only the first 20 bytes are printed on failure, which keeps the long line out of the
    // message.
    EXPECT_EQ(raw.lines, c.lines) << c.bytes.substr(0, 20);
    EXPECT_EQ(raw.byte_order_mark, c.bom);
    EXPECT_EQ(raw.end_mark, c.mark);
    EXPECT_EQ(raw.bytes_after_end, c.after);
  }
}

TEST(NodelistCrc, XmodemVariantOverTheStandardForm) {
  // The check value of CRC-16/XMODEM; the other variants of the polynomial give 29B1
  // (initial FFFF), E5CC (initial 1D0F) and 2189 (reflected).
  EXPECT_EQ(crc16_xmodem(0, "123456789"), 0x31C3);
  // Splitting the input over two calls must give the same value, since each call continues from
  // the CRC passed in.
  EXPECT_EQ(crc16_xmodem(crc16_xmodem(0, "1234"), "56789"), 0x31C3);
  // Eight bytes at a time give what one bit at a time gives, at every length and split.
  std::string bytes;
  // The 70 bytes take varied values and make eight full eight-byte rounds plus a tail of six.
  for (int i = 0; i < 70; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  // Lengths 0 to 70 give every tail length from 0 to 7 after the eight-byte loop.
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    // This reference XORs each byte into the high byte and shifts one bit at a time with the
    // polynomial; the table version must agree with it.
    std::uint16_t bitwise = 0;
    for (std::size_t i = 0; i < length; ++i) {
      bitwise ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) << 8);
      for (int bit = 0; bit < 8; ++bit) {
        bitwise = static_cast<std::uint16_t>(bitwise & 0x8000 ? (bitwise << 1) ^ 0x1021 : bitwise << 1);
      }
    }
    const std::string_view all(bytes.data(), length);
    EXPECT_EQ(crc16_xmodem(0, all), bitwise) << length;
    // Splitting at length / 3 usually ends the first call partway through an eight-byte group.
    EXPECT_EQ(crc16_xmodem(crc16_xmodem(0, all.substr(0, length / 3)), all.substr(length / 3)), bitwise) << length;
  }
  // Line 1 is not counted; every other line is, with CR LF, whatever the file's line ends.
  const std::string crlf = ";A header : 00000\r\n;S x\r\n,1,a,b,c,1-2-3,300\r\n\x1A";
  const std::string lf = ";A other header\n;S x\n,1,a,b,c,1-2-3,300";
  const std::uint16_t expected = crc16_xmodem(0, ";S x\r\n,1,a,b,c,1-2-3,300\r\n");
  EXPECT_EQ(nodelist_crc(split_raw_lines(crlf).lines), expected);
  EXPECT_EQ(nodelist_crc(split_raw_lines(lf).lines), expected);
  // A lone header gives 0, the initial value.
  EXPECT_EQ(nodelist_crc({";A only a header"}), 0);
}

TEST(NodelistHeader, DayYearAndCrc) {
  struct Case {
    const char* line;
    bool ok;
    int day, year;
    bool has_crc;
    int crc;
  };
  // The cases show leading zeros and trailing blanks, a colon with nothing after it (no CRC), and
  // a colon inside the text that is ignored. They also show 65535 as the largest CRC taken, and
  // days 367 and 000 refused.
  const Case cases[] = {
      {";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696", true, 362, 1996, true, 21696},
      {";A tqwnet Nodelist for Friday, January 2, 2026 -- Day number 002 : 00984  ", true, 2, 2026, true, 984},
      {";A Nodelist -- Day number 184 :", true, 184, 0, false, 0},
      {";A Nodelist for 3 July 1987 -- Day number 184", true, 184, 1987, false, 0},
      {";A Net list 12:30 -- Day number 9", true, 9, 0, false, 0},
      {";A x -- Day number 184 : 65535", true, 184, 0, true, 65535},
      {";A x -- Day number 184 : 65536", false, 0, 0, false, 0},
      {";A x -- Day number 367 : 1", false, 0, 0, false, 0},
      {";A x -- Day number 000 : 1", false, 0, 0, false, 0},
      {";A no day at all", false, 0, 0, false, 0},
      {"Zone,1,a,b,c,d,300 : 1", false, 0, 0, false, 0},
      {"", false, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    NodelistHeader h;
    // Fields are checked only for lines that parse.
    EXPECT_EQ(parse_nodelist_header(c.line, &h), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(h.day, c.day) << c.line;
    EXPECT_EQ(h.year, c.year) << c.line;
    EXPECT_EQ(h.has_crc, c.has_crc) << c.line;
    EXPECT_EQ(h.crc, c.crc) << c.line;
  }
}

TEST(RawKind, ListDiffOrNeitherFromTheFirstTwoLines) {
  const std::string h = ";A x -- Day number 184 : 12345";
  EXPECT_EQ(raw_kind_of({h, ";S comment"}), RawKind::list);
  EXPECT_EQ(raw_kind_of({h}), RawKind::list);
  // "D2" and "C12 " count as diff commands, while a data line in second place keeps the file a
  // list.
  EXPECT_EQ(raw_kind_of({h, "D2"}), RawKind::diff);
  EXPECT_EQ(raw_kind_of({h, "C12 "}), RawKind::diff);
  EXPECT_EQ(raw_kind_of({h, "Down,1,a,b,c,d,300"}), RawKind::list);
  // Without ';' in front, the first line is no header, so the file is neither.
  EXPECT_EQ(raw_kind_of({"HOST 100 0 9600 a b c"}), RawKind::neither);
  EXPECT_EQ(raw_kind_of({}), RawKind::neither);
}

TEST(DataLine, FieldsKeywordsAndFlags) {
  RawEntry e;
  // The flags keep their commas and inner blanks untouched.
  ASSERT_TRUE(parse_data_line("Hub,200,Rock_Springs_Hub,Rock_Springs_WY,G_S,1-307-382-6127,9600,CM,XA, V32b", &e));
  EXPECT_EQ(e.keyword, RawKeyword::hub);
  EXPECT_EQ(e.number, "200");
  EXPECT_EQ(e.name, "Rock_Springs_Hub");
  EXPECT_EQ(e.location, "Rock_Springs_WY");
  EXPECT_EQ(e.phone, "1-307-382-6127");
  EXPECT_EQ(e.baud, "9600");
  EXPECT_EQ(e.flags, "CM,XA, V32b");

  // Blanks around the keyword and number are trimmed, and the lowercase keyword still matches.
  ASSERT_TRUE(parse_data_line(" pvt , 7 ,a,b,c,-Unpublished-,300", &e));
  EXPECT_EQ(e.keyword, RawKeyword::pvt);
  EXPECT_EQ(e.number, "7");
  EXPECT_EQ(e.flags, "");
  // Empty fields are accepted as long as all seven are present.
  ASSERT_TRUE(parse_data_line(",1,,,,,", &e));
  EXPECT_EQ(e.keyword, RawKeyword::node);
  EXPECT_EQ(e.name, "");
  ASSERT_TRUE(parse_data_line("Gate,1,a,b,c,d,300", &e));
  EXPECT_EQ(e.keyword, RawKeyword::other);
  EXPECT_EQ(e.keyword_text, "Gate");
  // Six fields are too few. The two-field Boss line fails as well, but it keeps its keyword.
  EXPECT_FALSE(parse_data_line(",1,a,b,c,d", &e));
  EXPECT_FALSE(parse_data_line("Boss,2:240/1", &e));
  EXPECT_EQ(e.keyword, RawKeyword::boss);

  std::int64_t v = 0;
  // The bound max is inclusive.
  EXPECT_TRUE(raw_number("32767", 32767, &v));
  EXPECT_EQ(v, 32767);
  EXPECT_FALSE(raw_number("32768", 32767, &v));
  EXPECT_FALSE(raw_number("", 32767, &v));
  EXPECT_FALSE(raw_number("12a", 32767, &v));
  EXPECT_FALSE(raw_number("-1", 32767, &v));
}

TEST(StandardForm, CrLfAfterEveryLine) {
  std::string out;
  const std::vector<std::string_view> lines = {";A h", "", "x"};
  append_standard_lines(lines, &out);
  // The last line gets CR LF as well, and no Ctrl-Z is appended.
  EXPECT_EQ(out, ";A h\r\n\r\nx\r\n");
}

}  // namespace fido
