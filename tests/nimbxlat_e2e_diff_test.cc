// NIMBxlat's nodediffs: the real chains give the next lists byte for byte whatever the order
// of the files, the diffs chain by their first lines and not by their names, a diff for a
// republished list is refused, and every malformed diff or CRC mismatch leaves the output
// directory as it was.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/nimbxlat_e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

using nimbxlat_e2e::control;
using nimbxlat_e2e::data;
using nimbxlat_e2e::xlat;

namespace {

// A list stored with other line ends, in its standard form: CR LF, one final Ctrl-Z.
std::string standard_form(std::string text) {
  if (!text.empty() && text.back() == '\x1A') text.pop_back();
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\r\n";
    start = end + 1;
  }
  return out + "\x1A";
}

std::size_t lines_with(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

const std::string kTqw = "nodediff/tqwnet-2025/";

}  // namespace

TEST(NimbxlatDiff, RealChainsGiveTheNextListByteForByte) {
  struct Case {
    std::vector<std::string> inputs;  // relative to the real data
    std::string expected;             // the list the chain ends at
    std::string written;              // its name in the output directory
    std::size_t diffs;
  };
  const Case cases[] = {
      // Across the year end; the base has no Ctrl-Z, the expected list is stored with LF ends.
      {{"nodediff/fidonet-1996/NODEDIFF.003", "nodediff/fidonet-1996/NODELIST.362"},
       "nodediff/fidonet-1996/NODELIST.003", "NODELIST.003", 1},
      {{kTqw + "tqwnet.325", kTqw + "tqwnet.d32"}, kTqw + "tqwnet.332", "NODELIST.332", 1},
      {{kTqw + "tqwnet.d39", kTqw + "tqwnet.332"}, kTqw + "tqwnet.339", "NODELIST.339", 1},
      {{kTqw + "tqwnet.339", kTqw + "tqwnet.d46"}, kTqw + "tqwnet.346", "NODELIST.346", 1},
      {{kTqw + "tqwnet.346", kTqw + "tqwnet.d53"}, kTqw + "tqwnet.353", "NODELIST.353", 1},
      {{kTqw + "tqwnet.353", kTqw + "tqwnet.d60"}, kTqw + "tqwnet.360", "NODELIST.360", 1},
      {{kTqw + "tqwnet.360", kTqw + "tqwnet.d02"}, kTqw + "tqwnet.002", "NODELIST.002", 1},
      // Six diffs across the year end, given newest first and shuffled: chained by first lines.
      {{kTqw + "tqwnet.d02", kTqw + "tqwnet.d60", kTqw + "tqwnet.d53", kTqw + "tqwnet.d46", kTqw + "tqwnet.d39",
        kTqw + "tqwnet.d32", kTqw + "tqwnet.325"},
       kTqw + "tqwnet.002", "NODELIST.002", 6},
      {{kTqw + "tqwnet.d46", kTqw + "tqwnet.325", kTqw + "tqwnet.d02", kTqw + "tqwnet.d32", kTqw + "tqwnet.d60",
        kTqw + "tqwnet.d39", kTqw + "tqwnet.d53"},
       kTqw + "tqwnet.002", "NODELIST.002", 6},
      // The file is named 226, its header says day 198: the diff's first line names the header.
      {{"nodediff/tqwnet-2026/tqwnet.d33", "nodediff/tqwnet-2026/tqwnet.226"}, "nodediff/tqwnet-2026/tqwnet.233",
       "NODELIST.233", 1},
  };
  for (const Case& c : cases) {
    if (!scratch::file_exists(data(c.expected))) GTEST_SKIP() << "no real nodediffs at " << data(c.expected);
    scratch::Dir dir;
    control(dir, "1337:1/100");
    std::vector<std::string> args;
    for (const std::string& input : c.inputs) args.push_back(data(input));
    e2e::RunResult r = xlat(dir, args);
    ASSERT_EQ(r.status, 0) << c.expected << r.err;
    EXPECT_EQ(scratch::read_file(dir / c.written), standard_form(scratch::read_file(data(c.expected))))
        << c.expected;
    EXPECT_EQ(lines_with(r.out, "\nDiff applied: "), c.diffs);
    EXPECT_NE(r.out.find("', CRC verified\n"), std::string::npos);
    const std::vector<std::string> files = {"NIMBXLAT.CTL", c.written, "NODELIST.BBS", "nodelist.fon"};
    EXPECT_EQ(scratch::list_dir(dir.path), files);
  }
}

TEST(NimbxlatDiff, ADirectoryOfAYearsListsDiffsAndArchives) {
  const std::string dir_in = data("nodediff/tqwnet-2025");
  if (!scratch::file_exists(dir_in + "/tqwnet.002")) GTEST_SKIP() << "no real nodediffs at " << dir_in;
  scratch::Dir dir;
  control(dir, "1337:1/100");
  e2e::RunResult r = xlat(dir, {dir_in});
  ASSERT_EQ(r.status, 0) << r.err;
  // The newest list is the base; the other lists, its zipped copy and every diff are passed
  // over, one line each.
  EXPECT_NE(r.out.find("Base: " + dir_in + "/tqwnet.002\n"), std::string::npos) << r.out;
  EXPECT_EQ(lines_with(r.err, "NIMBxlat: passed over: "), 15u) << r.err;
  EXPECT_NE(r.err.find("passed over: " + dir_in + "/tqwnet.z02 (tqwnet.002): the same list as"), std::string::npos);
  EXPECT_NE(r.err.find("passed over: " + dir_in + "/tqwnet.d60.alt: a diff for an older list than"),
            std::string::npos);
  // The list reached verifies: it is written beside the outputs.
  const std::vector<std::string> files = {"NIMBXLAT.CTL", "NODELIST.002", "NODELIST.BBS", "nodelist.fon"};
  EXPECT_EQ(scratch::list_dir(dir.path), files);
}

TEST(NimbxlatDiff, ADiffForTheRepublishedListIsRefused) {
  if (!scratch::file_exists(data(kTqw + "tqwnet.d60.alt"))) GTEST_SKIP() << "no real nodediffs";
  const std::string republished = "';A tqwnet Nodelist for Friday, December 26, 2025 -- Day number 360 : 21869'";
  const std::string stored = "';A tqwnet Nodelist for Friday, December 26, 2025 -- Day number 360 : 43096'";
  struct Case {
    std::vector<std::string> inputs;
    std::string message;
  };
  const Case cases[] = {
      // d60.alt makes the list republished under day 360; d02 was made from the other one.
      {{"tqwnet.353", "tqwnet.d60.alt", "tqwnet.d02"},
       "NIMBxlat: " + data(kTqw + "tqwnet.d02") + " does not chain: it applies to " + stored +
           ", and the list reached is " + republished + "\n"},
      {{"tqwnet.d60", "tqwnet.353", "tqwnet.d60.alt"},
       "NIMBxlat: " + data(kTqw + "tqwnet.d60") + " and " + data(kTqw + "tqwnet.d60.alt") +
           " are two different diffs for ';A tqwnet Nodelist for Friday, December 19, 2025 -- Day number 353 : "
           "00984'; give one of them\n"},
  };
  for (const Case& c : cases) {
    scratch::Dir dir;
    control(dir, "1337:1/100");
    scratch::write_file(dir / "NODELIST.BBS", "yesterday's list\r\n");
    std::vector<std::string> args;
    for (const std::string& input : c.inputs) args.push_back(data(kTqw + input));
    e2e::RunResult r = xlat(dir, args);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    const std::map<std::string, std::string> left = {{"NIMBXLAT.CTL", "address 1337:1/100\n"},
                                                     {"NODELIST.BBS", "yesterday's list\r\n"}};
    EXPECT_EQ(scratch::contents(dir.path), left);
  }
}

namespace {

const std::string kOldHeader = ";A Little Nodelist for Friday, March 1, 2024 -- Day number 061";
const std::string kNewHeader = ";A Little Nodelist for Friday, March 8, 2024 -- Day number 068";

const std::vector<std::string> kOldLines = {
    ";S week 9",
    "Zone,2,Zone_2,Europe,Z,49-30-1,9600,CM",
    "Host,240,Net_240,Berlin,H,49-30-2,9600,CM",
    ",1,One,Berlin,S,49-30-3,9600,CM",
    ",2,Two,Berlin,S,49-30-4,9600,CM",
    ",3,Three,Berlin,S,49-30-5,9600,CM",
};
const std::vector<std::string> kNewLines = {
    ";S week 10",
    "Zone,2,Zone_2,Europe,Z,49-30-1,9600,CM",
    "Host,240,Net_240,Berlin,H,49-30-2,9600,CM",
    ",1,One,Berlin,S,49-30-3,9600,CM",
    ",3,Three,Berlin,S,49-30-5,9600,CM",
    ",4,Four,Berlin,S,49-30-6,9600,CM",
};

std::string old_list() { return encode::raw_nodelist(kOldHeader, kOldLines); }
std::string new_list() { return encode::raw_nodelist(kNewHeader, kNewLines); }
// The first line of old_list(): the header with its CRC.
std::string old_first_line() { return old_list().substr(0, old_list().find('\r')); }
std::string new_first_line() { return new_list().substr(0, new_list().find('\r')); }

std::string lines_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

TEST(NimbxlatDiff, AGoodDiffAndEveryMalformedOne) {
  struct Case {
    std::string name;
    std::vector<std::string> diff;  // after the first line, the old list's header
    int status;
    std::string message;
  };
  // The good diff: header and comment replaced, nodes 1 and 3 copied, 2 deleted, 4 added.
  const std::vector<std::string> good = {"D2", "A2", new_first_line(), ";S week 10", "C3", "D1", "C1", "A1",
                                         ",4,Four,Berlin,S,49-30-6,9600,CM"};
  const std::string at = "NIMBxlat: NODEDIFF.068:";
  const Case cases[] = {
      {"good", good, 0, ""},
      {"unknown command", {"D2", "A2", new_first_line(), ";S week 10", "X3"}, 4,
       at + "6: expected a command A, C or D with a count, found 'X3'\n"},
      {"blank line", {"D2", "", "C5"}, 4, at + "3: expected a command A, C or D with a count, found ''\n"},
      {"count of 0", {"C0"}, 4, at + "2: 'C0' has a count of 0\n"},
      {"count too large", {"C40000"}, 4, at + "2: 'C40000' has a count above 32767\n"},
      {"past the list", {"C5", "D3"}, 4, at + "3: 'D3' goes past the end of the list (2 lines left)\n"},
      {"past the diff", {"D7", "A3", new_first_line(), ";S x"}, 4,
       at + "3: 'A3' goes past the end of the diff (2 lines left)\n"},
      {"list left over", {"D2", "A2", new_first_line(), ";S week 10", "C3"}, 4,
       at + "6: the commands end with 2 lines of the list not used\n"},
      {"no header made", {"D7", "A1", "Zone,2,a,b,c,d,300"}, 4,
       "NIMBxlat: NODEDIFF.068: the list it makes starts with no header line: 'Zone,2,a,b,c,d,300'\n"},
      {"bad result", {"D2", "A2", new_first_line(), ";S week 11", "C3", "D1", "C1", "A1", ",4,Four,B,S,1,300"}, 3,
       ""},
  };
  for (const Case& c : cases) {
    scratch::Dir dir;
    control(dir, "2:240/1");
    scratch::write_file(dir / "NODELIST.061", old_list());
    scratch::write_file(dir / "NODEDIFF.068", old_first_line() + "\r\n" + lines_of(c.diff));
    scratch::make_dir(dir / "out");
    scratch::write_file(dir / "out/NODELIST.BBS", "yesterday's list\r\n");
    e2e::RunResult r = xlat(dir, {"-oout", "NODEDIFF.068", "NODELIST.061"});
    EXPECT_EQ(r.status, c.status) << c.name << r.err;
    if (c.status == 0) {
      EXPECT_EQ(scratch::read_file(dir / "out/NODELIST.068"), new_list());
      EXPECT_EQ(r.err, "");
      continue;
    }
    if (c.status == 3) {
      EXPECT_TRUE(r.err.starts_with("NIMBxlat: the list made by NODEDIFF.068: CRC mismatch: the header line says " +
                                    new_first_line().substr(new_first_line().size() - 5) + ", the list gives "))
          << r.err;
    } else {
      EXPECT_EQ(r.err, c.message) << c.name;
    }
    EXPECT_EQ(r.out, "");
    const std::map<std::string, std::string> left = {{"NODELIST.BBS", "yesterday's list\r\n"}};
    EXPECT_EQ(scratch::contents(dir / "out"), left) << c.name;
  }
}

TEST(NimbxlatDiff, CrcMismatchesRefusedOrAcceptedWithK) {
  std::string bad = old_list();
  bad.replace(bad.find("One"), 3, "Uno");  // an edited list: its CRC no longer matches
  const std::string header_crc = old_first_line().substr(old_first_line().size() - 5);
  struct Case {
    std::string list;
    std::vector<std::string> options;
    int status;
    std::string err_start;
  };
  const Case cases[] = {
      {bad, {}, 3, "NIMBxlat: NODELIST.061: CRC mismatch: the header line says " + header_crc + ", the list gives "},
      {bad, {"-k"}, 0, "NIMBxlat: NODELIST.061: CRC mismatch: the header line says " + header_crc + ", the list gives "},
      {kOldHeader + "\r\n" + lines_of(kOldLines) + "\x1A", {}, 0,
       "NIMBxlat: NODELIST.061: its header line carries no CRC, so the list is not verified\n"},
  };
  for (const Case& c : cases) {
    scratch::Dir dir;
    control(dir, "2:240/1");
    scratch::write_file(dir / "NODELIST.061", c.list);
    scratch::write_file(dir / "NODELIST.BBS", "yesterday's list\r\n");
    std::vector<std::string> args = c.options;
    args.push_back("NODELIST.061");
    e2e::RunResult r = xlat(dir, args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find(", CRC not verified\n"), std::string::npos);
      EXPECT_EQ(scratch::read_file(dir / "NODELIST.BBS").substr(0, 8), "COUNTRY ");
    } else {
      EXPECT_EQ(scratch::read_file(dir / "NODELIST.BBS"), "yesterday's list\r\n");
      EXPECT_FALSE(scratch::file_exists(dir / "nodelist.fon"));
    }
  }

  // A diff applied to a list accepted with -k: the list it makes verifies and is written; a
  // list it makes that does not verify is translated but not written.
  scratch::Dir dir;
  control(dir, "2:240/1");
  scratch::write_file(dir / "NODELIST.061", bad);
  scratch::write_file(dir / "NODEDIFF.068",
                      old_first_line() + "\r\n" + lines_of({"D7", "A7", new_first_line()}) + lines_of(kNewLines));
  e2e::RunResult r = xlat(dir, {"-k", "NODELIST.061", "NODEDIFF.068"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.068"), new_list());
  scratch::write_file(dir / "NODELIST.061", old_list());
  scratch::write_file(dir / "NODEDIFF.068", old_first_line() + "\r\n" + lines_of({"D1", "A1", kNewHeader + " : 00001", "C6"}));
  r = xlat(dir, {"-k", "-a", "NODELIST.061", "NODEDIFF.068"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("the updated raw list is not written, since its CRC was not verified"), std::string::npos)
      << r.err;
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.068"), new_list());  // the one before, left alone
}

TEST(NimbxlatDiff, DiffsThatDoNotChainOrAreOlder) {
  scratch::Dir dir;
  control(dir, "2:240/1");
  scratch::write_file(dir / "NODELIST.068", new_list());
  // A diff from the week before the base: passed over.
  scratch::write_file(dir / "NODEDIFF.068", old_first_line() + "\r\n" + lines_of({"C7"}));
  // A diff from a list after the base that is not given: the chain has a gap.
  const std::string later = ";A Little Nodelist for Friday, March 15, 2024 -- Day number 075 : 12345";
  scratch::write_file(dir / "NODEDIFF.082", later + "\r\n" + lines_of({"C7"}));
  e2e::RunResult r = xlat(dir, {"NODEDIFF.082", "NODELIST.068", "NODEDIFF.068"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err,
            "NIMBxlat: passed over: NODEDIFF.068: a diff for an older list than NODELIST.068\n"
            "NIMBxlat: NODEDIFF.082 does not chain: it applies to '" + later + "', and the list reached is '" +
                new_first_line() + "'\n");
  r = xlat(dir, {"NODELIST.068", "NODEDIFF.068"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.068"), new_list());
  const std::vector<std::string> files = {"NIMBXLAT.CTL", "NODEDIFF.068", "NODEDIFF.082", "NODELIST.068",
                                          "NODELIST.BBS", "nodelist.fon"};
  EXPECT_EQ(scratch::list_dir(dir.path), files);
}
