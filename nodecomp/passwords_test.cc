// Password file: the line parser and the lookup in file order.
#include "nodecomp/passwords.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/output.h"

namespace nimbnode {

namespace {

// Holds what one parse_pwd call returned, the record it filled and the error text it printed.
struct Parsed {
  bool accepted;
  PasswordRecord record;
  std::string err;
};

Parsed parse(const std::string& line) {
  Parsed p;
  p.err = output::capture([&] { p.accepted = parse_pwd(line, &p.record); }).err;
  return p;
}

const std::string kNoNet = "parse_pwd: Nodes must contain net qualification, entry ignored: ";
const std::string kBadNumber = "parse_pwd: Invalid node number, entry ignored: ";

}  // namespace

// Each case is traced through the parser: "70000/-32769" wraps to 4464/32767. A last line without
// a line feed is still accepted, and the 19-character address "1/00000000000000023" leaves "PW" as
// the password.
TEST(ParsePwd, AcceptedLines) {
  struct Case {
    std::string line;
    int net, node;
    std::string password;
  };
  const Case cases[] = {
      {"1/2 abcdefgh\n", 1, 2, "abcdef"},
      {"100/5\n", 100, 5, ""},
      {"100/5 ab cd   \n", 100, 5, "ab cd"},
      {"100/5   ab cdefgh\n", 100, 5, "ab cde"},
      {"  \t1/2 pw\n", 1, 2, "pw"},
      {"-1/+7 x\n", -1, 7, "x"},
      {"+/- x\n", 0, 0, "x"},
      {"70000/-32769 x\n", 4464, 32767, "x"},
      {"1/2 last", 1, 2, "last"},  // a last line without its line feed
      // An address word ends after 19 characters; the rest belongs to the password part.
      {"1/00000000000000023PW\n", 1, 23, "PW"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.line);
    ASSERT_TRUE(p.accepted) << c.line;
    EXPECT_EQ(p.err, "") << c.line;
    EXPECT_EQ(p.record.net, c.net) << c.line;
    EXPECT_EQ(p.record.node, c.node) << c.line;
    EXPECT_EQ(std::string(p.record.password), c.password) << c.line;
    // Checks the zero fill after the password text, which comes from resetting the record before
    // the copy.
    for (std::size_t i = c.password.size(); i < sizeof p.record.password; ++i) EXPECT_EQ(p.record.password[i], 0);
  }
}

// Lines under two bytes print nothing. Any other rejected line is echoed in full with its leading
// spaces, and the line feed printed after it is the one reject adds.
TEST(ParsePwd, RejectedLinesShowTheLineWithItsLeadingSpaceButNoLineEnd) {
  struct Case {
    std::string line;
    std::string err;
  };
  const Case cases[] = {
      {"\n", ""},
      {"x", ""},
      {"   \n", kNoNet + "   \n"},
      {"5 secret\n", kNoNet + "5 secret\n"},
      {"; comment 1/2\n", kNoNet + "; comment 1/2\n"},
      {"1/2\tsecret\n", kBadNumber + "1/2\tsecret\n"},
      {"1/2/3 pw\n", kBadNumber + "1/2/3 pw\n"},
      {" /5 pw\n", kBadNumber + " /5 pw\n"},
      {"1/ pw\n", kBadNumber + "1/ pw\n"},
      {"a/5 pw\n", kBadNumber + "a/5 pw\n"},
      {"1/+-2 pw\n", kBadNumber + "1/+-2 pw\n"},
      // The slash past the 19th character is not in the address word.
      {"12345678901234567890/1\n", kNoNet + "12345678901234567890/1\n"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.line);
    EXPECT_FALSE(p.accepted) << c.line;
    EXPECT_EQ(p.err, c.err) << c.line;
  }
}

// Two records for 1/2 show the lookup returns the earlier one. An empty password is still found,
// as a non-null empty string.
TEST(FindPassword, FirstRecordOfTheAddressInFileOrder) {
  PasswordList list;
  PasswordRecord* a = new PasswordRecord{1, 2, "first", nullptr};
  PasswordRecord* b = new PasswordRecord{1, 2, "second", nullptr};
  PasswordRecord* c = new PasswordRecord{100, 5, "", nullptr};
  a->next = b;
  b->next = c;
  list.head = a;
  list.tail = c;
  EXPECT_STREQ(find_password(list, 1, 2), "first");
  ASSERT_NE(find_password(list, 100, 5), nullptr);
  EXPECT_STREQ(find_password(list, 100, 5), "");
  EXPECT_EQ(find_password(list, 2, 1), nullptr);
  EXPECT_EQ(find_password(list, 1, 0), nullptr);
  clear_passwords(&list);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(find_password(list, 1, 2), nullptr);
}

}  // namespace nimbnode
