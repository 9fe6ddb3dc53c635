// Date texts: the month table, the standard form and the numeric form's conversion.
#include "fido/date_text.h"

#include <cstring>

#include <gtest/gtest.h>

#include "fido/stored_message.h"

namespace fido {

namespace {

std::array<std::uint8_t, kDateWidth> marked(const char* text) {
  std::array<std::uint8_t, kDateWidth> f{};
  std::memcpy(f.data(), text, std::strlen(text));
  f[kDateWidth - 1] = 0xFF;
  return f;
}

}  // namespace

TEST(DateText, MonthTableAndStandardForm) {
  EXPECT_STREQ(month_abbreviation(1), "Jan");
  EXPECT_STREQ(month_abbreviation(12), "Dec");
  EXPECT_EQ(month_abbreviation(0), nullptr);
  EXPECT_EQ(month_abbreviation(13), nullptr);
  EXPECT_EQ(standard_date(15, 3, 88, 14, 5, 9), "15 Mar 88  14:05:09");
  EXPECT_EQ(standard_date(15, 3, 1988, 14, 5, 9), "");
}

TEST(DateText, ConvertsTheNumericFormInPlace) {
  auto f = marked("3-15-88 14:05:09");
  ASSERT_TRUE(convert_date(f.data()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()), kDateWidth),
            std::string("15 Mar 88  14:05:09") + '\0');

  // Blanks and signs before a number are read as formatted input reads them.
  f = marked(" 12-  1-+9 0:0:0");
  ASSERT_TRUE(convert_date(f.data()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data())), "01 Dec 09  00:00:00");
}

TEST(DateText, LeavesTheFieldUnchangedWhenItCannotConvert) {
  const char* texts[] = {
      "3-15-88 14:05",       // five numbers
      "3/15/88 14:05:09",    // wrong separators
      "13-15-88 14:05:09",   // month above 12
      "0-15-88 14:05:09",    // month 0
      "3-15-1988 14:05:09",  // a year that would not fit
      "3-15-88 14:05:100",   // a second that would not fit
      "",
  };
  for (const char* text : texts) {
    auto f = marked(text);
    auto before = f;
    EXPECT_FALSE(convert_date(f.data())) << text;
    EXPECT_EQ(f, before) << text;
  }
  // Without the marker nothing is converted.
  auto f = marked("3-15-88 14:05:09");
  f[kDateWidth - 1] = 0;
  auto before = f;
  EXPECT_FALSE(convert_date(f.data()));
  EXPECT_EQ(f, before);
  // A field full to its width is read within it.
  std::array<std::uint8_t, kDateWidth> full;
  full.fill('9');
  full[kDateWidth - 1] = 0xFF;
  before = full;
  EXPECT_FALSE(convert_date(full.data()));
  EXPECT_EQ(full, before);
}

}  // namespace fido
