// Via lines: the current form field by field, the older forms read as given, and the line a
// packer makes.
#include "fido/via_line.h"

#include <gtest/gtest.h>

namespace fido {
namespace {

// Reads a table of lines in the current form and checks each field, then a list of older or
// slightly broken lines that must come back non-standard with only given set, then strings that
// is_via_line must refuse. The second test builds lines with make_via_line from fixed times and
// reads one of them back.
TEST(ViaLine, ReadsTheCurrentFormAndTakesEveryOtherFormAsGiven) {
  struct Case {
    const char* line;
    const char* address;
    const char* time;  // "YYYY-MM-DD HH:MM:SS"
    const char* precise;
    const char* zone;
    const char* program;
    const char* version;
    const char* serial;
  };
  // The cases cover a serial, a domain, a point of 0, a stamp without a zone, and precise
  // fractions with and without a zone.
  const Case cases[] = {
      {"\x01Via 21:1/100 @20250815.064649.UTC hpt/lnx 1.9 2024-02-05", "21:1/100", "2025-08-15 06:46:49", "",
       "UTC", "hpt/lnx", "1.9", "2024-02-05"},
      {"\x01Via 1:2/3@fidonet @19980331.231202.UTC FrontDoor 2.32.mL", "1:2/3@fidonet", "1998-03-31 23:12:02",
       "", "UTC", "FrontDoor", "2.32.mL", ""},
      {"\x01Via 1:2/3.0 @19990101.002102.UTC FastEcho 1.46.1 21321", "1:2/3.0", "1999-01-01 00:21:02", "", "UTC",
       "FastEcho", "1.46.1", "21321"},
      {"\x01Via 1:2/3 @19990323.230132 FakeMail 1.2", "1:2/3", "1999-03-23 23:01:32", "", "", "FakeMail", "1.2",
       ""},
      {"\x01Via 1:2/3.4 @20030403.182824.25.UTC Gleipner/Java 1.0/pre", "1:2/3.4", "2003-04-03 18:28:24", "25",
       "UTC", "Gleipner/Java", "1.0/pre", ""},
      {"\x01Via 1:2/3 @20030403.182824.5 P 1", "1:2/3", "2003-04-03 18:28:24", "5", "", "P", "1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(is_via_line(c.line));
    const ViaLine v = read_via_line(c.line);
    EXPECT_TRUE(v.standard);
    // given is the line after its five-character tag, ^A and "Via ".
    EXPECT_EQ(v.given, std::string(c.line).substr(5));
    char time[40];
    // The six time fields are printed into one string, so a single comparison shows the whole
    // stamp.
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour, v.minute,
                  v.second);
    EXPECT_EQ(v.address, c.address);
    EXPECT_EQ(std::string(time), c.time);
    EXPECT_EQ(v.precise, c.precise);
    EXPECT_EQ(v.zone, c.zone);
    EXPECT_EQ(v.program, c.program);
    EXPECT_EQ(v.version, c.version);
    EXPECT_EQ(v.serial, c.serial);
  }
  // Older forms, and lines that miss the current form in one field: read as given.
  const char* const older[] = {
      "\x01Via D'Bridge 1.58 1:2/3  04/03 20:47",
      "\x01Via Squish/386 1.11 1:2/3, Thu Apr 03 2003 at 23:16 UTC",
      "\x01Via 1:2/3 FTrack 3.1/W32 04 Apr 2003 09:33:07 UTC+1000",
      "\x01Via BBBS/NT v4.01 Flag-4 1:2/3.0, @030505155114 EDT+5",
      "\x01Via 2/3 @19990305.043212.UTC P 1",         // no zone
      "\x01Via 1:2/3@ @19990305.043212.UTC P 1",      // empty domain
      "\x01Via 1:2/3 @19991305.043212.UTC P 1",       // month 13
      "\x01Via 1:2/3 @19990305.246000.UTC P 1",       // hour 24
      "\x01Via 1:2/3 @1999030.5043212.UTC P 1",       // period misplaced
      "\x01Via 1:2/3 @19990305.043212.UTC+1 P 1",     // zone not letters
      "\x01Via 1:2/3 @19990305.043212.UTC P",         // no version
      "\x01Via 1:2/3 @19990305.043212.UTC P 1 S extra",
      "\x01Via ",
  };
  // A refused line keeps its text in given but has no address or program, whatever field it failed
  // on.
  for (const char* line : older) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(is_via_line(line));
    const ViaLine v = read_via_line(line);
    EXPECT_FALSE(v.standard);
    EXPECT_EQ(v.given, std::string(line).substr(5));
    EXPECT_EQ(v.address, "");
    EXPECT_EQ(v.program, "");
  }
  // These are refused: no ^A, "VIA" in capitals, a colon or nothing where the blank belongs, and
  // the empty string.
  for (const char* other : {"Via 1:2/3 @19990305.043212.UTC P 1", "\x01VIA 1:2/3", "\x01Via:", "\x01Via", ""}) {
    EXPECT_FALSE(is_via_line(other)) << other;
  }
}

TEST(ViaLine, MakesTheCurrentFormInUtcAndReadsItBack) {
  // 2026-12-13 16:35:56 UTC; the time is UTC whatever the local zone.
  const std::time_t when = 1797179756;
  // The braces give net, node, zone and point in that order, as the expected text shows; a point
  // of 0 is left out of the address.
  const std::string line = make_via_line({100, 5, 1, 0}, when, "Zarv", "0.1.0");
  EXPECT_EQ(line, "\x01Via 1:100/5 @20261213.163556.UTC Zarv 0.1.0\r");
  EXPECT_EQ(make_via_line({5020, 999, 2, 7}, 0, "Zarv", "1"), "\x01Via 2:5020/999.7 @19700101.000000.UTC Zarv 1\r");
  // The closing CR is cut off because read_via_line takes a line without its line end.
  const ViaLine v = read_via_line(std::string_view(line).substr(0, line.size() - 1));
  EXPECT_TRUE(v.standard);
  EXPECT_EQ(v.address, "1:100/5");
  EXPECT_EQ(v.zone, "UTC");
}

}  // namespace
}  // namespace fido
