/*
 * Checks both title_case overloads against one table: each case goes through the std::string form
 * and, copied into a 64-byte buffer, through the char* form, and both must give the same expected
 * text.
 */
#include "common/title_case.h"

#include <gtest/gtest.h>

TEST(TitleCase, WordsStartUpperAndContinueLower) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"john smith", "John Smith"},
      {"MCDONALD-SMITH", "Mcdonald-Smith"},
      {"c:\\mail\\route.ctl", "C:\\Mail\\Route.Ctl"},
      {"d:\\net\\", "D:\\Net\\"},
      {"2nd-node", "2nd-Node"},
      {"/srv/bbs/net/", "/Srv/Bbs/Net/"},
      {"a1b2 c3", "A1b2 C3"},
      {"", ""},
      {"x", "X"},
      {"\xe9t\xe9", "\xe9T\xe9"},  // bytes above 127 are neither letters nor digits
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    title_case(s);
    EXPECT_EQ(s, c.out) << c.in;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    title_case(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}
