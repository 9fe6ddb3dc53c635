// NIMBnode end to end: the compiled files of both revisions byte for byte, the display
// lines, the net context, text-mode input and every failure of the pass.
#include <sys/stat.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/nimbnode_e2e.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

using encode::index_file;
using encode::record_file;
using nimbnode_e2e::kBanner;
using nimbnode_e2e::nimbnode;
using nimbnode_e2e::stats;
using Rec = encode::NodeRecord;

namespace {

// Printed after the word of a line the pass cannot place; the word is echoed first between a
// backquote and a quote.
const std::string kUnknown = "Can't figure out meaning - skipping entry.\r\n";
// Printed once by revision 6 when no nodelist.fon is found; no per-entry lookup warnings follow.
const std::string kNoFon = "Can't find nodelist.fon.  We'll just have to do without it.\r\n";
// The sorting message ends in a carriage return, then 32 spaces and another carriage return blank
// it, so the next progress text starts on a clear line.
const std::string kSorting = "Sorting nodelist.fon entries...\r                                \r";

// Nodes before any HOST, a host with a hub, a region and a country, an unpublished phone,
// underscores and cut fields, a blank line and a comment.
const std::string kNodelist =
    "7 1 300 Early 555-0000 Nowhere\r\n"
    "HOST 100 5 1200 Dallas_Net 214-555-1212 Dallas_TX\r\n"
    "1 0 2400 Some_Node -Unpublished- Plano\r\n"
    "HUB 20 3 9600 The_Hub 214-555-2000 Irving\r\n"
    "21 0 9600 Under_Hub_With_A_Very_Long_Name_Indeed 44-1-234-5678 "
    "A_City_Name_Of_Forty_Five_Characters_To_Cut_\r\n"
    "\r\n"
    "; a comment\r\n"
    "REGION 13 0 0 Region_13 1-800-555-1313 Somewhere\r\n"
    "5 0 0 After_Region 555-1313 Town\r\n"
    "Country 2 0 0 Land_2 -Unpublished- Capital\r\n";

// The blank line reports an empty word and the comment line reports ;, A and COMMENT, uppercased,
// yet the statistics count just two skipped lines for them.
const std::string kReports = "`'\r\n" + kUnknown + "`;'\r\n" + kUnknown + "`A'\r\n" + kUnknown + "`COMMENT'\r\n" + kUnknown;
// Progress text for net 100; later regions and countries print their own, each ending in a
// carriage return.
const std::string kProgress5 = "Network 100 \r";

}  // namespace

// Underscores become spaces, names are cut to 18 characters and cities to 38, and node 1's
// unpublished phone is replaced by its host's phone. A matched password goes after the city's zero
// byte as '!' and its first six characters, while the 13/0 entry's '=' is stored alone; the region
// and country entries match as node 0 of their number.
TEST(NimbnodeCompile, Revision5FilesByteForByte) {
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.BBS", kNodelist);
  scratch::write_file(dir / "NIMBNODE.PWD", "100/1 secret\n13/0 =\n2/0 longpassword\n");
  e2e::RunResult r = nimbnode(dir, {"-f"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Eight entries in all, the early node before any HOST among them; one hub, net, region and
  // country each.
  EXPECT_EQ(r.out, kBanner + "Compiling version 5 nodelist\r\n" + kProgress5 + kReports + "Region  13 \r" +
                       "Country 2 \r" + stats(8, 1, 1, 1, 1, 2));
  const std::vector<Rec> recs = {
      {7, -1, 1, 300, "Early", "555-0000", "Nowhere"},
      {0, 100, 5, 1200, "Dallas Net", "214-555-1212", "Dallas TX"},
      {1, 100, 0, 2400, "Some Node", "214-555-1212", std::string("Plano\0!secret", 13)},
      {20, 100, 3, 9600, "The Hub", "214-555-2000", "Irving"},
      {21, 100, 0, 9600, "Under Hub With A V", "44-1-234-5678", "A City Name Of Forty Five Characters T"},
      {-1, 13, 0, 0, "Region 13", "1-800-555-1313", std::string("Somewhere\0=", 11)},
      {5, 13, 0, 0, "After Region", "555-1313", "Town"},
      {-2, 2, 0, 0, "Land 2", "-Unpublished-", std::string("Capital\0!longpa", 15)},
  };
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.IDX"), index_file(5, recs));
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.SYS"), record_file(5, recs));
}

// Revision 6 keeps longer names (33 characters) and cities (28), stores no password, and fills the
// flag word from nodelist.fon; only nets 100, 13 and 2 show a load line, and 100/21, having no
// entry, gets one warning.
TEST(NimbnodeCompile, Revision6FilesByteForByte) {
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.BBS", kNodelist);
  scratch::write_file(dir / "NIMBNODE.PWD", "100/1 secret\n");
  scratch::write_file(dir / "nodelist.fon",
                      "100 0 0 0 0 x CM\n100 1 0 0 0 x 09,02\n100 20 0 0 0 x 18\n13 0 0 0 0 x 19\n"
                      "13 5 0 0 0 x cm\n2 0 0 0 0 x CM#09\n-1 7 0 0 0 x XA\n");
  e2e::RunResult r = nimbnode(dir, {"-f"}, 6);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + "Compiling version 6 nodelist\r\n" + "Loading nodelist.fon   100\r" +
                       "Loading nodelist.fon    13\r" + "Loading nodelist.fon     2\r" + kSorting + kProgress5 +
                       "Can't find a nodelist.fon entry for 100/21\r\n.\r\n" + kReports + "Region  13 \r" +
                       "Country 2 \r" + stats(8, 1, 1, 1, 1, 2));
  // The field before the flags is 20 only for node 21, the number of the hub it follows.
  const std::vector<Rec> recs = {
      {7, -1, 1, 300, "Early", "555-0000", "Nowhere", 0, 0},
      {0, 100, 5, 1200, "Dallas Net", "214-555-1212", "Dallas TX", 0, 0x02 | 0x40},
      {1, 100, 0, 2400, "Some Node", "214-555-1212", "Plano", 0, 0x10 | 0x80 | 0x100},
      {20, 100, 3, 9600, "The Hub", "214-555-2000", "Irving", 0, 0x01 | 0x200},
      {21, 100, 0, 9600, "Under Hub With A Very Long Name I", "44-1-234-5678", "A City Name Of Forty Five Ch", 20, 0},
      {-1, 13, 0, 0, "Region 13", "1-800-555-1313", "Somewhere", 0, 0x04 | 0x200},
      {5, 13, 0, 0, "After Region", "555-1313", "Town", 0, 0},
      {-2, 2, 0, 0, "Land 2", "-Unpublished-", "Capital", 0, 0x10 | 0x40 | 0x80},
  };
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.IDX"), index_file(6, recs));
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.SYS"), record_file(6, recs));
}

// With -h and no -f the hub is left out of the listing and counted as skipped (7 entries, 3
// skipped) while node 21 under it stays; the early node shows as net 0, region and country as node
// -1 and -2, and no password appears.
TEST(NimbnodeCompile, DisplayLinesStartAtNetZeroAndHideThePassword) {
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.BBS", kNodelist);
  scratch::write_file(dir / "NIMBNODE.PWD", "100/1 secret\n");
  e2e::RunResult r = nimbnode(dir, {"-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + "Skipping hub entries\r\n" +
                       "  0/7    $1    300 Early, 555-0000, Nowhere\n" + kProgress5 +
                       "100/0    $5   1200 Dallas Net, 214-555-1212, Dallas TX\n"
                       "100/1    $0   2400 Some Node, 214-555-1212, Plano\n"
                       "100/21   $0   9600 Under Hub With A V, 44-1-234-5678, A City Name Of Forty Five Characters T\n" +
                       kReports + "Region  13 \r" +
                       " 13/-1   $0      0 Region 13, 1-800-555-1313, Somewhere\n"
                       " 13/5    $0      0 After Region, 555-1313, Town\n"
                       "Country 2 \r"
                       "  2/-2   $0      0 Land 2, -Unpublished-, Capital\n" +
                       stats(7, 1, 1, 1, 1, 3));
  // A display-only run writes no SYS or IDX file.
  EXPECT_EQ(scratch::list_dir(dir.path), (std::vector<std::string>{"NIMBNODE.PWD", "NODELIST.BBS"}));
}

// An empty nodelist still writes both files, matching what the encoders build for no entries;
// revision 6 still prints the sorting line for its empty table.
TEST(NimbnodeCompile, EmptyNodelistGivesTheHeaderOnly) {
  for (int revision : {5, 6}) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", "");
    scratch::write_file(dir / "nodelist.fon", "");
    e2e::RunResult r = nimbnode(dir, {"-f"}, revision);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "Compiling version " + std::to_string(revision) + " nodelist\r\n" +
                         (revision == 6 ? kSorting : "") + stats(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(scratch::read_file(dir / "NODELIST.IDX"), index_file(revision, {}));
    EXPECT_EQ(scratch::read_file(dir / "NODELIST.SYS"), record_file(revision, {}));
  }
}

TEST(NimbnodeCompile, TextModeInputAndLongLines) {
  const std::string plain = "HOST 100 0 0 H 555-1212 C\n1 0 0 A 555-1111 B";
  // No final line feed, CR CR LF endings and a Ctrl-Z (0x1a) all read as the same two entries;
  // whatever follows the Ctrl-Z, here a third node, is never read.
  const std::vector<std::string> same = {
      plain, plain + "\n", "HOST 100 0 0 H 555-1212 C\r\r\n1 0 0 A 555-1111 B\r\n",
      plain + "\n\x1a" + "2 0 0 Lost 555-2222 X\n", plain + "\x1a\n"};
  std::string expected_sys;
  for (const std::string& text : same) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", text);
    e2e::RunResult r = nimbnode(dir, {"-f"});
    EXPECT_EQ(r.out, kBanner + "Compiling version 5 nodelist\r\n" + kProgress5 + stats(2, 0, 1, 0, 0, 0));
    // Two entries plus one more record of 108 bytes.
    EXPECT_EQ(scratch::read_file(dir / "NODELIST.SYS").size(), 3u * 108);
  }

  // 300 characters before the line feed: the first 253, then the other 47 as a line.
  scratch::Dir dir;
  // '1 0 0 ' and 247 n's fill the 253 characters of one read; the 47 z's come back as a line of
  // their own, reported uppercased. The second line is exactly 253 characters, so its line feed is
  // read alone as an empty line and reported as an empty word.
  std::string long_line = "1 0 0 " + std::string(247, 'n') + std::string(47, 'z') + "\n";
  scratch::write_file(dir / "NODELIST.BBS", long_line + "2 0 0 " + std::string(247, 'm') + "\n");
  e2e::RunResult r = nimbnode(dir, {"x"});
  // Display names are cut to 18 characters, and the cut lines have no phone or city, leaving just
  // the commas.
  EXPECT_EQ(r.out, kBanner + "  0/1    $0      0 " + std::string(18, 'n') + ", , \n" + "`" + std::string(47, 'Z') +
                       "'\r\n" + kUnknown + "  0/2    $0      0 " + std::string(18, 'm') + ", , \n" + "`'\r\n" + kUnknown +
                       stats(2, 0, 0, 0, 0, 2));
}

// One region and 40 hosts with 29 nodes each make 1 + 40 * 30 = 1201 entries, plus one more
// record: 4808 index bytes. A record is 27 index entries long in revision 5 (108 bytes) and 32 in
// revision 6 (128 bytes).
TEST(NimbnodeCompile, RecordFileIs27Or32TimesTheIndex) {
  std::string text = "REGION 1 0 0 r p c\n";
  for (int net = 100; net < 140; ++net) {
    text += "HOST " + std::to_string(net) + " 0 0 n p c\n";
    for (int node = 1; node < 30; ++node) text += std::to_string(node) + " 0 2400 name 555-1212 city\n";
  }
  for (int revision : {5, 6}) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", text);
    e2e::RunResult r = nimbnode(dir, {"-f"}, revision);
    EXPECT_EQ(r.status, 0);
    std::size_t idx = scratch::read_file(dir / "NODELIST.IDX").size();
    std::size_t sys = scratch::read_file(dir / "NODELIST.SYS").size();
    EXPECT_EQ(idx, 4u * (1 + 1 + 40 * 30));
    EXPECT_EQ(sys, idx * (revision == 6 ? 32 : 27));
  }
}

// The nodelist is made read-only first; after both a writing and a display-only run, every file in
// the directory, the nodelist included, must again be readable and writable by its owner.
TEST(NimbnodeCompile, AttributesAreNormalAfterARun) {
  for (bool write_files : {false, true}) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", "1 0 0 a b c\n");
    ASSERT_EQ(chmod((dir / "NODELIST.BBS").c_str(), 0444), 0);
    e2e::RunResult r = nimbnode(dir, {write_files ? "-f" : "-d"});
    EXPECT_EQ(r.status, 0);
    for (const std::string& name : scratch::list_dir(dir.path)) {
      struct stat st;
      ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0600, 0600u) << name;
    }
  }
}

// With no nodelist the run stops at status 1, the old record file keeps its bytes and no index
// appears.
TEST(NimbnodeCompile, MissingNodelistCreatesNothing) {
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.SYS", "old records");
  e2e::RunResult r = nimbnode(dir, {"-f"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner + "Compiling version 5 nodelist\r\nCan't OPEN Nodelist.Bbs.\r\n");
  EXPECT_EQ(scratch::list_dir(dir.path), std::vector<std::string>{"NODELIST.SYS"});
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.SYS"), "old records");

  // The names are found without regard to case, and an existing output is replaced.
  scratch::write_file(dir / "nodelist.bbs", "1 0 0 a b c\n");
  // A lowercase nodelist.bbs is found, while the outputs keep their uppercase names and the old
  // record file is overwritten with two 108-byte records.
  r = nimbnode(dir, {"-f"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(scratch::list_dir(dir.path), (std::vector<std::string>{"NODELIST.IDX", "NODELIST.SYS", "nodelist.bbs"}));
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.SYS").size(), 2u * 108);
}

TEST(NimbnodeCompile, FailuresOfThePassAreFatal) {
  const std::string announce = kBanner + "Compiling version 5 nodelist\r\n";
  {
    // NODELIST.BBS that cannot be read.
    scratch::Dir dir;
    // A directory with the nodelist's name gives the read message, not the open one.
    scratch::make_dir(dir / "NODELIST.BBS");
    scratch::write_file(dir / "NODELIST.IDX", "old index");
    e2e::RunResult r = nimbnode(dir, {"-f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, announce + "Can't read Nodelist.Bbs.\r\n");
    // The host's files stay as they were, and nothing of the pass is left.
    EXPECT_EQ(scratch::read_file(dir / "NODELIST.IDX"), "old index");
    // The expected list leaves no room for a partly written or temporary output.
    EXPECT_EQ(scratch::list_dir(dir.path), (std::vector<std::string>{"NODELIST.BBS", "NODELIST.IDX"}));
  }
  {
    // An index that cannot be created: the directory is not writable.
    scratch::Dir dir;
    scratch::make_dir(dir / "ro");
    scratch::write_file(dir / "ro/NODELIST.BBS", "1 0 0 a b c\n");
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
    e2e::RunOptions options;
    options.cwd = dir / "ro";
    // Run unprivileged, since root would create the index despite the 0555 mode.
    options.unprivileged = true;
    e2e::RunResult r = e2e::run("NIMBnode", {"-f"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, announce + "Can't CREATE Index.\r\n");
    EXPECT_EQ(scratch::list_dir(dir / "ro"), std::vector<std::string>{"NODELIST.BBS"});
  }
  {
    // A record file that cannot be put in its place: neither file is.
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", "1 0 0 a b c\n");
    // A directory named OVERSEAS.SYS blocks the record file with -o; the index, though writable,
    // must not appear either.
    scratch::make_dir(dir / "OVERSEAS.SYS");
    e2e::RunResult r = nimbnode(dir, {"-f", "-o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, announce + "Processing only international nodes\r\nCan't write your files.\r\n");
    EXPECT_EQ(scratch::list_dir(dir.path), (std::vector<std::string>{"NODELIST.BBS", "OVERSEAS.SYS"}));
  }
}

TEST(NimbnodeCompile, AFullDiskIsReportedAtTheLastWriteTooAndTheHostsFilesStay) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  // A few entries fit in the stream buffer and reach the disk only when the file is
  // closed; many entries fill it during the pass. Both fail on a full device.
  for (int nodes : {3, 500}) {
    scratch::Dir dir;
    scratch::make_dir(dir / "disk");
    const std::string disk = dir / "disk";
    // A 64 KiB tmpfs gives a device small enough to fill; it is unmounted at the end of each
    // round.
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    std::string text;
    for (int i = 1; i <= nodes; ++i) text += std::to_string(i) + " 0 0 name phone city\n";
    scratch::write_file(disk + "/NODELIST.BBS", text);
    scratch::write_file(disk + "/NODELIST.SYS", "old records");
    scratch::write_file(disk + "/NODELIST.IDX", "old index");
    ASSERT_EQ(chmod((disk + "/NODELIST.BBS").c_str(), 0444), 0);
    // Writes and flushes 4096-byte blocks until one fails, so the device is full before the run
    // starts; the old outputs and the read-only nodelist were written first.
    if (std::FILE* f = std::fopen((disk + "/filler").c_str(), "wb")) {
      const std::string block(4096, 'x');
      while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
      }
      std::fclose(f);
    }
    e2e::RunOptions options;
    options.cwd = disk;
    e2e::RunResult r = e2e::run("NIMBnode", {"-f"}, options);
    EXPECT_EQ(r.status, 1) << nodes;
    EXPECT_EQ(r.out, kBanner + "Compiling version 5 nodelist\r\nCan't write your files.\r\n") << nodes;
    // Both old outputs keep their bytes and no other file appears, for the small and the large
    // nodelist alike.
    EXPECT_EQ(scratch::read_file(disk + "/NODELIST.SYS"), "old records") << nodes;
    EXPECT_EQ(scratch::read_file(disk + "/NODELIST.IDX"), "old index") << nodes;
    EXPECT_EQ(scratch::list_dir(disk), (std::vector<std::string>{"NODELIST.BBS", "NODELIST.IDX", "NODELIST.SYS", "filler"}));
    // A run that fails leaves the attributes alone.
    struct stat st;
    ASSERT_EQ(stat((disk + "/NODELIST.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    umount(disk.c_str());
  }
}

// Old outputs hand their mode (0640) to the new ones; without them a password file makes the files
// 0600, and otherwise the umask set below gives 0644. Revision 6 gives 0644 though a password file
// exists.
TEST(NimbnodeCompile, NewFilesKeepTheOldFilesModeAndArePrivateWithPasswords) {
  struct Case {
    const char* what;
    bool password_file;
    int old_mode;  // -1: no old files
    const char* program;
    unsigned want;
  };
  const Case cases[] = {
      {"old files", true, 0640, "NIMBnode", 0640},
      {"no old files, passwords", true, -1, "NIMBnode", 0600},
      {"no old files, no passwords", false, -1, "NIMBnode", 0644},
      {"revision 6 has no passwords", true, -1, "NIMBnode-rev6", 0644},
  };
  for (const Case& c : cases) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", "1 0 0 a b c\n");
    if (c.password_file) scratch::write_file(dir / "NIMBNODE.PWD", "0/1 secret\n");
    for (const char* name : {"NODELIST.SYS", "NODELIST.IDX"}) {
      if (c.old_mode < 0) continue;
      scratch::write_file(dir / name, "old");
      ASSERT_EQ(chmod((dir / name).c_str(), static_cast<mode_t>(c.old_mode)), 0);
    }
    e2e::RunOptions options;
    options.cwd = dir.path;
    // The child inherits this umask; the test's own is put back right after the run.
    const mode_t mask = umask(022);  // the new files' mode where no rule gives one
    e2e::RunResult r = e2e::run(c.program, {"-f"}, options);
    umask(mask);
    EXPECT_EQ(r.status, 0) << c.what;
    for (const char* name : {"NODELIST.SYS", "NODELIST.IDX"}) {
      struct stat st;
      ASSERT_EQ(stat((dir / name).c_str(), &st), 0) << c.what;
      EXPECT_EQ(st.st_mode & 0777, c.want) << c.what << " " << name;
    }
  }
}

TEST(NimbnodeCompile, PasswordFileMessagesAndLookups) {
  scratch::Dir dir;
  // The empty line is passed over silently, the two-space line and the net-less one are reported,
  // and 1/2 with a tab before its password is reported as an invalid node number. Of two good
  // lines for 1/2 the first wins, 1/3 gets an empty password, and leading and repeated spaces are
  // skipped, 1/4's password cut to six characters.
  scratch::write_file(dir / "NODELIST.BBS", "HOST 1 0 0 h p c\n2 0 0 a p City\n3 0 0 a p c\n4 0 0 a p c\n");
  scratch::write_file(dir / "NIMBNODE.PWD",
                      "1/2 first\n\n  \n5 nonet\n1/2\tbad\n1/2 second\n1/3\n  1/4   two words \n");
  e2e::RunResult r = nimbnode(dir, {"-f"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "parse_pwd: Nodes must contain net qualification, entry ignored:   \n"
            "parse_pwd: Nodes must contain net qualification, entry ignored: 5 nonet\n"
            "parse_pwd: Invalid node number, entry ignored: 1/2\tbad\n");
  // The host has no password line, so its city has no mark.
  const std::vector<Rec> recs = {
      {0, 1, 0, 0, "h", "p", "c"},
      {2, 1, 0, 0, "a", "p", std::string("City\0!first", 11)},
      {3, 1, 0, 0, "a", "p", std::string("c\0!", 3)},
      {4, 1, 0, 0, "a", "p", std::string("c\0!two wo", 9)},
  };
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.SYS"), record_file(5, recs));

  // Revision 6 loads the file, but its records carry no password.
  r = nimbnode(dir, {"-f"}, 6);
  EXPECT_EQ(r.status, 0);
  // With no nodelist.fon there are no per-entry warnings; stderr still carries the password file's
  // reports, and record 2's city, from byte 83 for 37 bytes, holds City and zero bytes only.
  EXPECT_EQ(r.out.find("Can't find a nodelist.fon"), std::string::npos);
  EXPECT_NE(r.err, "");
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.SYS").substr(128 * 2 + 83, 37),
            encode::field("City", 37));
}

TEST(NimbnodeCompile, FlagTableFileCases) {
  const std::string text = "HOST 1 0 0 h p c\n2 0 0 a p c\n";
  {
    // Missing: one warning, no lookups.
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", text);
    // A display run: the missing-file warning comes straight after the banner, with no
    // announcement.
    e2e::RunResult r = nimbnode(dir, {"-d"}, 6);
    EXPECT_EQ(r.out, kBanner + kNoFon + "Network 1 \r  1/0    $0      0 h, p, c\n  1/2    $0      0 a, p, c\n" +
                         stats(2, 0, 1, 0, 0, 0));
  }
  {
    // Empty: every entry is warned about.
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", text);
    // The uppercase name is still found, since names are matched without regard to case.
    scratch::write_file(dir / "NODELIST.FON", "");
    e2e::RunResult r = nimbnode(dir, {"-f"}, 6);
    EXPECT_EQ(r.out, kBanner + "Compiling version 6 nodelist\r\n" + kSorting + "Network 1 \r" +
                         "Can't find a nodelist.fon entry for 1/0\r\n.\r\n" +
                         "Can't find a nodelist.fon entry for 1/2\r\n.\r\n" + stats(2, 0, 1, 0, 0, 0));
  }
  {
    // The 4001st line is not loaded; the table is sorted whatever the file's order.
    scratch::Dir dir;
    std::string fon;
    // Lines for nodes 4000 down to 1 fill the table; the host's 1/0 line comes 4001st and is left
    // out, so only the host is warned about.
    for (int i = 4000; i >= 1; --i) fon += "1 " + std::to_string(i) + " 0 0 0 x CM\n";
    fon += "1 0 0 0 0 x 02\n";
    scratch::write_file(dir / "nodelist.fon", fon);
    scratch::write_file(dir / "NODELIST.BBS", text + "4000 0 0 a p c\n1 0 0 a p c\n");
    e2e::RunResult r = nimbnode(dir, {"-f"}, 6);
    EXPECT_EQ(r.out, kBanner + "Compiling version 6 nodelist\r\n" + kSorting + "Network 1 \r" +
                         "Can't find a nodelist.fon entry for 1/0\r\n.\r\n" + stats(4, 0, 1, 0, 0, 0));
    std::string sys = scratch::read_file(dir / "NODELIST.SYS");
    ASSERT_EQ(sys.size(), 5u * 128);
    // Records 2 to 4 are nodes 2, 4000 and 1, found in the reversed table after sorting; each has
    // the flag word 0x40 in its last two bytes.
    for (int rec = 2; rec <= 4; ++rec) EXPECT_EQ(sys.substr(rec * 128 + 126, 2), encode::u16(0x40)) << rec;
  }
}

TEST(NimbnodeCompile, AnyInputBytesStayInsideTheBuffers) {
  // Lines of every length up to 600 made of NUL bytes, bytes above 127, digits, letters,
  // separators and whitespace, in all three input files.
  std::uint32_t seed = 12345;
  // A fixed-seed linear congruential generator, so every run builds the same files.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  // The explicit length 19 keeps the leading NUL byte in the string.
  const std::string alphabet = std::string("\0\xff\x80\xe9\x1a\r\n\t _-/,#!:;=uU", 19) + "0123456789HOSTREGIONhub";
  auto garbage = [&](int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i) {
      int length = static_cast<int>(next() % 600);
      for (int j = 0; j < length; ++j) {
        char c = alphabet[next() % alphabet.size()];
        // A Ctrl-Z would end the input where it stands.
        if (c == '\x1a') c = '\xfe';  // keep the files going past their first lines
        s += c;
      }
      s += '\n';
    }
    return s;
  };
  for (int revision : {5, 6}) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", garbage(300));
    scratch::write_file(dir / "NIMBNODE.PWD", garbage(100));
    scratch::write_file(dir / "nodelist.fon", garbage(100));
    e2e::RunResult r = nimbnode(dir, {"-f"}, revision);
    EXPECT_EQ(r.status, 0);
    const std::size_t size = revision == 6 ? 128 : 108;
    const std::string idx = scratch::read_file(dir / "NODELIST.IDX");
    const std::string sys = scratch::read_file(dir / "NODELIST.SYS");
    // The record file must hold one record per 4-byte index entry.
    ASSERT_EQ(sys.size(), idx.size() / 4 * size);
    // Every text field is its text, then zero bytes to its end (the revision-5 city may
    // hold password marks after its text).
    struct Field {
      std::size_t offset, width;
    };
    const std::vector<Field> texts = revision == 6 ? std::vector<Field>{{8, 35}, {43, 40}, {83, 30}}
                                                   : std::vector<Field>{{8, 20}, {28, 40}};
    for (std::size_t i = 0; i < idx.size() / 4; ++i) {
      // Each index entry repeats the first four bytes of its record.
      EXPECT_EQ(idx.substr(i * 4, 4), sys.substr(i * size, 4));
      for (const Field& f : texts) {
        const std::string text = sys.substr(i * size + f.offset, f.width);
        const std::size_t end = text.find('\0');
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(text.substr(end), std::string(f.width - end, '\0')) << "record " << i;
      }
    }
    // At least one entry beyond the first index slot must come out of the garbage.
    EXPECT_GT(idx.size(), 4u);
  }
}

// 32768 plain entries overflow a signed 16-bit count and print as -32768; the hub, dropped by -h,
// counts as a hub and as skipped. The index still holds all 32768 entries plus one more.
TEST(NimbnodeCompile, CountersAreSigned16BitAndWrap) {
  scratch::Dir dir;
  std::string text;
  for (int i = 0; i < 32768; ++i) text += "1 0 0 a b c\n";
  scratch::write_file(dir / "NODELIST.BBS", text + "HUB 2 0 0 a b c\n");
  e2e::RunResult r = nimbnode(dir, {"-f", "-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with(stats(-32768, 1, 0, 0, 0, 1))) << r.out;
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.IDX").size(), 4u * 32769);
}
