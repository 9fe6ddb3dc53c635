// Subject words, their directory and name parts, and request-list lines.
#include "fido/attach_lists.h"

#include <gtest/gtest.h>

namespace fido {

// The cases cover a directory part up to and including its last backslash, slash or drive colon,
// an empty directory for a bare name, and an empty name for a word that ends in a separator.
TEST(FileAttach, DirectoryAndNameParts) {
  struct Case {
    const char* word;
    const char* dir;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\FILES\\A.ZIP", "C:\\FILES\\", "A.ZIP"}, {"A:X.DAT", "A:", "X.DAT"},
      {"files/*.zip", "files/", "*.zip"},          {"B.TXT", "", "B.TXT"},
      {"dir\\", "dir\\", ""},                      {"", "", ""},
  };
  for (const Case& c : cases) {
    AttachName a = split_attach_name(c.word);
    EXPECT_EQ(a.dir, c.dir) << c.word;
    EXPECT_EQ(a.name, c.name) << c.word;
  }
}

// A tab is no separator, so "a\tb" stays one word. Blank-only and empty subjects give no words at
// all.
TEST(FileAttach, WordsAreRunsBetweenBlanksOnly) {
  EXPECT_EQ(subject_words("  a.zip   b.txt "), (std::vector<std::string>{"a.zip", "b.txt"}));
  EXPECT_EQ(subject_words("a\tb"), (std::vector<std::string>{"a\tb"}));
  EXPECT_TRUE(subject_words("   ").empty());
  EXPECT_TRUE(subject_words("").empty());
}

// The directory part is dropped and only the first comma becomes " !". A leading comma gives an
// empty name before " !pw".
TEST(FileAttach, RequestLines) {
  EXPECT_EQ(request_line("NODELIST.ARC"), "NODELIST.ARC");
  EXPECT_EQ(request_line("FILES,secret"), "FILES !secret");
  EXPECT_EQ(request_line("C:\\X\\Y.ZIP"), "Y.ZIP");
  EXPECT_EQ(request_line("A,b,c"), "A !b,c");
  EXPECT_EQ(request_line(",pw"), " !pw");
}

}  // namespace fido
