// nodelist.fon lines: the flag list's tokens and the fields of a line.
#include "fido/nodelist_fon.h"

#include <string>

#include <gtest/gtest.h>

#include "fido/nodelist_record.h"

namespace fido {

TEST(FlagListBits, TokensBetweenSeparators) {
  struct Case {
    const char* list;
    std::uint16_t bits;
  };
  const Case cases[] = {
      {"CM#09!18", NODE_CM | NODE_09 | NODE_18_19},
      {"09,CM:19", NODE_CM | NODE_09 | NODE_18_19},
      {"cm,#09", NODE_09},
      {",,CM,,", NODE_CM},
      {"02", NODE_02},
      {"XA,V32B,CMX,C", 0},
      {"", 0},
      {",#!:", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(flag_list_bits(c.list), c.bits) << c.list;
}

TEST(ParseFlagLine, FieldsInOrderAndWhatCannotBeRead) {
  FlagEntry e = parse_flag_line("100 0 0 0 0 x CM\n");
  EXPECT_EQ(e.net, 100);
  EXPECT_EQ(e.node, 0);
  EXPECT_EQ(e.flags, NODE_CM);

  e = parse_flag_line("  -5\t+70000 1 2 3 word 02,18\n");
  EXPECT_EQ(e.net, -5);
  EXPECT_EQ(e.node, 4464);
  EXPECT_EQ(e.flags, NODE_02 | NODE_18_19);

  e = parse_flag_line("\n");
  EXPECT_EQ(e.net, 0);
  EXPECT_EQ(e.node, 0);
  e = parse_flag_line("abc 5 0 0 0 x CM\n");
  EXPECT_EQ(e.net, 0);
  EXPECT_EQ(e.flags, 0);
  e = parse_flag_line("12 abc 0 0 0 x CM\n");
  EXPECT_EQ(e.net, 12);
  EXPECT_EQ(e.node, 0);
  EXPECT_EQ(e.flags, 0);
  // Fewer than seven fields: no flag list.
  e = parse_flag_line("1 2 3 4 5 CM\n");
  EXPECT_EQ(e.flags, 0);
  // A flag list is read up to 41 characters: a token past that gives nothing.
  e = parse_flag_line("1 2 3 4 5 w " + std::string(39, 'X') + ",CM\n");
  EXPECT_EQ(e.flags, 0);
  e = parse_flag_line("1 2 3 4 5 w " + std::string(38, 'X') + ",CM\n");
  EXPECT_EQ(e.flags, NODE_CM);
}

}  // namespace fido
