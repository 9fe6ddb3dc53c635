// Code page 437 texts as UTF-8.
#include "fido/cp437.h"

#include <gtest/gtest.h>

namespace fido {

TEST(Cp437, HighBytesBecomeTheirCharactersAndLowBytesStay) {
  EXPECT_EQ(cp437_to_utf8("abc\x01\r\n"), "abc\x01\r\n");
  EXPECT_EQ(cp437_to_utf8(std::string("M\x81nchen", 7)), "M\xC3\xBCnchen");   // u umlaut
  EXPECT_EQ(cp437_to_utf8("\x80"), "\xC3\x87");                                // C cedilla, the first
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");  // box corners
  EXPECT_EQ(cp437_to_utf8("\xFF"), "\xC2\xA0");                                // the last
  EXPECT_EQ(cp437_to_utf8(std::string("\0\x9E", 2)), std::string("\0\xE2\x82\xA7", 4));
}

}  // namespace fido
