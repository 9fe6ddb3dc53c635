// The settings reader: words, comments, line numbers and the wording of errors.
#include "fido/settings_file.h"

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace fido {

TEST(SettingsFile, WordsCommentsAndLineNumbers) {
  const std::vector<Setting> s =
      parse_settings("; a comment\r\naddress 1:2/3\r\n\r\n  dial\t1-214-  0 ;own area\n;\nbaud 33600 9600\x1Anot read\n");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].line, 2u);
  EXPECT_EQ(s[0].words, (std::vector<std::string>{"address", "1:2/3"}));
  EXPECT_EQ(s[1].line, 4u);
  EXPECT_EQ(s[1].words, (std::vector<std::string>{"dial", "1-214-", "0"}));
  EXPECT_EQ(s[2].line, 6u);
  EXPECT_TRUE(parse_settings("").empty());
  // The last line needs no LF.
  EXPECT_EQ(parse_settings("last line without end").at(0).words.size(), 4u);
}

TEST(SettingsFile, NumbersAndWhatWasExpected) {
  // Word 5 does not exist, which gives the "found nothing" case.
  const Setting s{7, {"cost", "12", "x", "-3", "99999999999999999999"}};
  std::int64_t v = 0;
  SettingsError e;
  EXPECT_TRUE(setting_number("CTL", s, 1, 0, 32767, &v, &e));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(setting_number("CTL", s, 3, -5, 5, &v, &e));
  EXPECT_EQ(v, -3);
  struct Bad {
    std::size_t word;
    const char* text;
  };
  for (const Bad& b : {Bad{2, "CTL:7: expected a number from 0 to 32767, found 'x'"},
                       Bad{3, "CTL:7: expected a number from 0 to 32767, found '-3'"},
                       Bad{4, "CTL:7: expected a number from 0 to 32767, found '99999999999999999999'"},
                       Bad{5, "CTL:7: expected a number from 0 to 32767, found nothing"}}) {
    EXPECT_FALSE(setting_number("CTL", s, b.word, 0, 32767, &v, &e));
    EXPECT_EQ(settings_error_text(e), b.text);
  }
}

TEST(SettingsFile, ReadFromDiskOrSayWhyNot) {
  scratch::Dir dir;
  scratch::write_file(dir / "X.CTL", "address 2:5/1\n");
  std::vector<Setting> s;
  SettingsError e;
  // The file was written as X.CTL and is opened as x.ctl.
  ASSERT_TRUE(read_settings_file(dir / "x.ctl", &s, &e));  // found without regard to case
  EXPECT_EQ(s.at(0).words.at(1), "2:5/1");
  EXPECT_FALSE(read_settings_file(dir / "none.ctl", &s, &e));
  // The text after "cannot be read: " comes from strerror.
  EXPECT_EQ(settings_error_text(e), dir / "none.ctl" + ": cannot be read: No such file or directory");
}

}  // namespace fido
