/*
 * Checks that the 16-bit helpers round-trip signed values at their limits with the low byte first,
 * and that text fields are cut at width-1 and read back without running past the field.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

TEST(Bytes, SixteenBitFieldsRoundTripAtTheirEdges) {
  // Negative values go through the unsigned cast: -1 is stored as 0xff 0xff, and -32768 as 0x00
  // 0x80.
  for (int v : {-32768, -2, -1, 0, 1, 32767}) {
    std::uint8_t b[2];
    put_i16le(b, static_cast<std::int16_t>(v));
    EXPECT_EQ(get_i16le(b), v);
    EXPECT_EQ(b[0], static_cast<std::uint8_t>(v & 0xff));
    EXPECT_EQ(b[1], static_cast<std::uint8_t>((v >> 8) & 0xff));
  }
  std::uint8_t b[2];
  put_u16le(b, 0xfffe);
  EXPECT_EQ(b[0], 0xfe);
  EXPECT_EQ(b[1], 0xff);
  EXPECT_EQ(get_u16le(b), 0xfffe);
}

TEST(Bytes, TextFieldsCutAtWidthLessOneAndReadStopsAtWidth) {
  std::uint8_t f[5];
  EXPECT_FALSE(put_text(f, 5, "abc"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f), 5), std::string("abc\0\0", 5));
  EXPECT_FALSE(put_text(f, 5, "abcd"));
  EXPECT_EQ(get_text(f, 5), "abcd");
  EXPECT_TRUE(put_text(f, 5, "abcde"));
  EXPECT_EQ(get_text(f, 5), "abcd");
  const std::uint8_t full[4] = {'w', 'x', 'y', 'z'};  // no NUL: the whole width, never past it
  EXPECT_EQ(get_text(full, 4), "wxyz");
}

// The whole field is cleared before copying, so old bytes go even when no text is copied.
TEST(Bytes, AnEmptyTextClearsTheField) {
  std::uint8_t f[3] = {'x', 'y', 'z'};
  EXPECT_FALSE(put_text(f, 3, std::string_view()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f), 3), std::string(3, '\0'));
}
