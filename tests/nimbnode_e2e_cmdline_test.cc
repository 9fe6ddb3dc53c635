// NIMBnode end to end: banner, usage screen, options, announcements and statistics.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/nimbnode_e2e.h"
#include "tests/support/e2e.h"
#include "tests/support/scratch.h"

using nimbnode_e2e::kBanner;
using nimbnode_e2e::nimbnode;
using nimbnode_e2e::stats;

namespace {

// The screen that follows the banner whenever the arguments are rejected; tests compare it byte
// for byte, so every CRLF and space here must match the program's output.
const std::string kUsage =
    "Takes the file NODELIST.BBS and creates NODELIST.SYS and NODELIST.IDX.\r\n"
    "It does not take the place of a nodelist translation utility, which still\r\n"
    "makes NODELIST.BBS from the distributed nodelist.  Some systems compile the\r\n"
    "nodelist themselves when they are brought up after the nodelist changed;\r\n"
    "with Nimb, compiling is this separate program, run after each translation.\r\n"
    "\r\n"
    "No guarantee of compatibility with other systems is made.\r\n\r\n"
    "Options:    -f ... fix the SYS/IDX files.\r\n"
    "                   Files are created only when you use this option.\r\n"
    "            -d ... display only\r\n"
    "            -s ... brief, only use systems with phone numbers that\r\n"
    "                   don't look `international'.\r\n"
    "            -o ... overseas only. Output=OVERSEAS.SYS/IDX\r\n"
    "            -h ... Do not output HUB entries.\r\n"
    "\r\nNote:       The `-s' and `-o' options in NIMBnode are not\r\n"
    "            compatible with the XLatList `NODASH' option.\r\n"
    "\r\n"
    "            -k ... keep going: a list with no entries, or with fewer than\r\n"
    "                   half the entries of the one it replaces, replaces it too.\r\n"
    "            -lFILE appends what the run says to the log FILE.\r\n"
    "Exit status: 0 done; 1 stopped; 2 the previous SYS/IDX files kept, since the\r\n"
    "new list has no entries or fewer than half of theirs; 3 another run used the\r\n"
    "directory for longer than this one waits.\r\n";

// One national and one international node under a host with a national phone.
const std::string kNodelist =
    "HOST 100 0 9600 Host 214-555-1212 Dallas\r\n"
    "1 0 2400 Near 555-1212 Plano\r\n"
    "2 0 2400 Far 44-1-234-5678 London\r\n";

}  // namespace

// Each list must give status 1, banner plus usage, an empty stderr and no new files: no arguments
// at all, an unknown letter, a lone dash, an unknown option either after or before a valid one, or
// a bad option after a plain word.
TEST(NimbnodeCommandLine, UsageScreenForNoArgumentsAndUnknownOptions) {
  const std::vector<std::vector<std::string>> lines = {
      {}, {"-z"}, {"-f", "-z"}, {"-f", "-"}, {"-"}, {"-x", "-f"}, {"node", "-?"},
  };
  for (const auto& args : lines) {
    // A fresh directory per case, so files left by one case cannot satisfy or spoil the next one's
    // listing check.
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", kNodelist);
    e2e::RunResult r = nimbnode(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + kUsage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(scratch::list_dir(dir.path), std::vector<std::string>{"NODELIST.BBS"});
  }
}

// A plain word, -d and -Dx alike give a listing without writing anything; an uppercase option
// letter and letters after it are accepted too.
TEST(NimbnodeCommandLine, DisplayOnlyRunsDoNotTouchFiles) {
  // The progress text for net 100 ends in a carriage return, not a line feed, so the first node
  // line follows it directly; node lines end in a bare line feed.
  const std::string listing =
      "Network 100 \r100/0    $0   9600 Host, 214-555-1212, Dallas\n"
      "100/1    $0   2400 Near, 555-1212, Plano\n"
      "100/2    $0   2400 Far, 44-1-234-5678, London\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"word"}, {"-d"}, {"-Dx", "f"}}) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", kNodelist);
    e2e::RunResult r = nimbnode(dir, args);
    EXPECT_EQ(r.status, 0);
    // Three entries, all under one net: the host and its two nodes.
    EXPECT_EQ(r.out, kBanner + listing + stats(3, 0, 1, 0, 0, 0));
    EXPECT_EQ(r.err, "");  // no NIMBNODE.PWD: nothing is said about it
    EXPECT_EQ(scratch::list_dir(dir.path), std::vector<std::string>{"NODELIST.BBS"});
  }
}

// Each case gives the announcements printed before the pass, the listing a display-only run adds,
// the directory expected afterwards in name order, and the entry and skip counts for the
// statistics.
TEST(NimbnodeCommandLine, AnnouncementsAndOutputNames) {
  struct Case {
    std::vector<std::string> args;
    std::string announcements;
    std::string listing;  // display-only runs
    std::vector<std::string> files;
    int entries, skipped;
  };
  const std::string host = "Network 100 \r";
  // With -s the London node's phone looks international, so 2 entries and 1 skipped; -o keeps only
  // that node, 1 entry and 2 skipped, and with -f writes OVERSEAS.*; -s then -O announces neither
  // filter and keeps all 3. Option letters may be uppercase.
  const Case cases[] = {
      {{"-f", "-d"}, "Compiling version 5 nodelist\r\n", host, {"NODELIST.BBS", "NODELIST.IDX", "NODELIST.SYS"}, 3, 0},
      {{"-F", "-H"}, "Compiling version 5 nodelist\r\nSkipping hub entries\r\n", host,
       {"NODELIST.BBS", "NODELIST.IDX", "NODELIST.SYS"}, 3, 0},
      {{"-s"}, "Processing only national nodes\r\n",
       host + "100/0    $0   9600 Host, 214-555-1212, Dallas\n100/1    $0   2400 Near, 555-1212, Plano\n",
       {"NODELIST.BBS"}, 2, 1},
      {{"-o"}, "Processing only international nodes\r\n", host + "100/2    $0   2400 Far, 44-1-234-5678, London\n",
       {"NODELIST.BBS"}, 1, 2},
      {{"-o", "-f"}, "Compiling version 5 nodelist\r\nProcessing only international nodes\r\n", host,
       {"NODELIST.BBS", "OVERSEAS.IDX", "OVERSEAS.SYS"}, 1, 2},
      {{"-s", "-O", "-f"}, "Compiling version 5 nodelist\r\n", host, {"NODELIST.BBS", "NODELIST.IDX", "NODELIST.SYS"}, 3, 0},
  };
  for (const Case& c : cases) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", kNodelist);
    e2e::RunResult r = nimbnode(dir, c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out, kBanner + c.announcements + c.listing + stats(c.entries, 0, 1, 0, 0, c.skipped)) << c.args[0];
    EXPECT_EQ(scratch::list_dir(dir.path), c.files) << c.args[0];
    // The index holds 4 bytes and the record file 108 bytes per entry plus one more: 3 entries
    // give 16 and 432 bytes.
    if (c.files.size() == 3) {
      EXPECT_EQ(scratch::read_file(dir / c.files[1]).size(), 4u * (c.entries + 1));
      EXPECT_EQ(scratch::read_file(dir / c.files[2]).size(), 108u * (c.entries + 1));
    }
  }
}

// The revision is chosen by which binary runs, not by an option; revision 6 also reads
// nodelist.fon, showing a load line per net and a sorting line cleared with 32 spaces.
TEST(NimbnodeCommandLine, RevisionIsABuildSetting) {
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.BBS", kNodelist);
  scratch::write_file(dir / "nodelist.fon", "100 0 0 0 0 x CM\n100 1 0 0 0 x 02\n100 2 0 0 0 x 09\n");
  e2e::RunResult r = nimbnode(dir, {"-f"}, 6);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + "Compiling version 6 nodelist\r\n" + "Loading nodelist.fon   100\r" +
                       "Sorting nodelist.fon entries...\r" + std::string(32, ' ') + "\r" + "Network 100 \r" +
                       stats(3, 0, 1, 0, 0, 0));
  // Revision 6 records are 128 bytes: three entries plus one more make 512.
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.SYS").size(), 128u * 4);

  // A program built for a revision it does not know stops before reading anything.
  scratch::Dir bad;
  scratch::write_file(bad / "NODELIST.BBS", kNodelist);
  // This build announces version 7 and the -s filter before checking the version, then stops with
  // status 1 and leaves only the input behind.
  r = e2e::run_in(bad.path, "NIMBnode-badrev", {"-f", "-s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "Compiling version 7 nodelist\r\nProcessing only national nodes\r\n" +
                       "Can't bad nodelist version!.\r\n");
  EXPECT_EQ(scratch::list_dir(bad.path), std::vector<std::string>{"NODELIST.BBS"});
}
