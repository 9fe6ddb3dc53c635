// The DOS file layer: wildcard patterns, names found without regard to case, renames that
// never replace, the search order, changes made by other programs and the child program.
#include "common/dosfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

using scratch::make_dir;
using scratch::read_file;
using scratch::write_file;

// Each case pairs a pattern, a name and the expected result; the table shows that "*.*" takes
// names without a dot and even the empty name, that "?" takes exactly one character (so "?UT"
// fails on both "UT" and "OUTX"), and that the whole name must be covered, as "*.MSG" failing on
// "12.MSG.BAK" shows.
TEST(WildMatch, DosPatterns) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "00640005.OUT", true},
      {"*.*", "NODOT", true},
      {"*.*", "", true},
      {"*.N*", "00640005.NUT", true},
      {"*.N*", "00640005.nlo", true},
      {"*.N*", "00640005.OUT", false},
      {"*.N*", "NOEXT", false},
      {"00640005.*", "00640005.CUT", true},
      {"0064*.?UT", "00640005.HUT", true},
      {"0064*.?UT", "00650005.HUT", false},
      {"0064*.?UT", "00640005.FLO", false},
      {"?UT", "OUT", true},
      {"?UT", "OUTX", false},
      {"?UT", "UT", false},
      {"*.MSG", "12.msg", true},
      {"*.MSG", "12.MSG.BAK", false},
      {"*.MSG", "MSG", false},
      {"*", "anything.at.all", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"[ab].txt", "[AB].TXT", true},  // brackets are ordinary characters
      {"x\\y", "x\\y", true},
  };
  // The streamed pattern and name tell which case failed, since the loop reports no index of its
  // own.
  for (const auto& c : cases) {
    EXPECT_EQ(dos::wild_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

// Offsets count from the start: in "C:\NET\A.OUT" the last backslash is at 6, so the name starts
// at 7; in "C:A.OUT" the colon at 1 gives 2; with no separator the offset is 0.
TEST(DosFs, LastComponentFollowsEitherSeparatorOrColon) {
  EXPECT_EQ(dos::last_component("C:\\NET\\A.OUT"), 7u);
  EXPECT_EQ(dos::last_component("/srv/net/a.out"), 9u);
  EXPECT_EQ(dos::last_component("C:A.OUT"), 2u);
  EXPECT_EQ(dos::last_component("A.OUT"), 0u);
}

// Directories made as "net" and "Hold" are reached as "Net", "NET" and "HOLD"; the result keeps
// each component's spelling on disk and turns backslashes into "/".
TEST(DosFs, ResolvesEveryComponentWithoutRegardToCase) {
  scratch::Dir s;
  make_dir(s / "net");
  make_dir(s / "net/Hold");
  write_file(s / "net/12.msg", "twelve");
  write_file(s / "net/Hold/00640005.out", "");
  EXPECT_EQ(dos::resolve(s.path + "/Net/12.MSG"), s.path + "/net/12.msg");
  EXPECT_EQ(dos::resolve(s.path + "\\NET\\HOLD\\00640005.OUT"), s.path + "/net/Hold/00640005.out");
  // A trailing separator survives resolution.
  EXPECT_EQ(dos::resolve(s.path + "/Net/"), s.path + "/net/");
  // A missing last component keeps its name as built, in the directory as found.
  EXPECT_EQ(dos::resolve(s.path + "/NET/HOLD/00640006.OUT"), s.path + "/net/Hold/00640006.OUT");
  EXPECT_TRUE(dos::exists(s.path + "/NET/12.MSG"));
  EXPECT_FALSE(dos::exists(s.path + "/NET/13.MSG"));
  EXPECT_TRUE(dos::is_directory(s.path + "/Net/Hold"));

  // The stream opened under another letter case reads the six bytes of "twelve", so open_stream
  // finds names the way resolve does.
  std::FILE* f = dos::open_stream(s.path + "/Net/12.MSG", "rb");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 6u);
  std::fclose(f);
}

TEST(DosFs, AnExactNameWinsOverOneThatDiffersInCase) {
  scratch::Dir s;
  write_file(s / "A.OUT", "upper");
  write_file(s / "a.out", "lower");
  EXPECT_EQ(dos::resolve(s.path + "/a.out"), s.path + "/a.out");
  EXPECT_EQ(dos::resolve(s.path + "/A.OUT"), s.path + "/A.OUT");
  // "A.out" matches neither name exactly and both upper-case to "A.OUT"; the test expects the tie
  // to go to "A.OUT".
  EXPECT_EQ(dos::resolve(s.path + "/A.out"), s.path + "/A.OUT");  // first in upper-cased order
}

// Appending through "00640005.OUT" grows the file spelled in lower case instead of making a second
// one, while a name that exists in no case is created as given, so both spellings show in the
// search.
TEST(DosFs, CreatingReachesAnExistingFileInAnyCaseAndOtherwiseUsesTheBuiltName) {
  scratch::Dir s;
  write_file(s / "00640005.out", "old");
  std::FILE* f = dos::open_stream(s.path + "/00640005.OUT", "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("+new", f);
  std::fclose(f);
  EXPECT_EQ(read_file(s / "00640005.out"), "old+new");

  int fd = dos::open_file(s.path + "/00640006.OUT", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(dos::find_files(s.path + "/*.*"), (std::vector<std::string>{"00640005.out", "00640006.OUT"}));

  // errno is cleared first so the EEXIST checked next can only come from this call; O_EXCL refuses
  // a file that differs only in case, and its content stays "old+new".
  errno = 0;
  EXPECT_LT(dos::open_file(s.path + "/00640005.Out", O_WRONLY | O_CREAT | O_EXCL), 0);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(s / "00640005.out"), "old+new");
}

TEST(DosFs, RenameNeverReplacesAndKeepsTheListingCurrent) {
  scratch::Dir s;
  write_file(s / "a.out", "a");
  write_file(s / "B.FLO", "b");
  errno = 0;
  // The target "b.flo" exists as "B.FLO", so the rename fails with EEXIST and neither file's
  // content changes.
  EXPECT_FALSE(dos::rename_file(s.path + "/A.OUT", s.path + "/b.flo"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(s / "a.out"), "a");
  EXPECT_EQ(read_file(s / "B.FLO"), "b");

  EXPECT_TRUE(dos::rename_file(s.path + "/A.OUT", s.path + "/C.NUT"));
  EXPECT_EQ(read_file(s / "C.NUT"), "a");
  // The search right after the rename lists the new name and not the old one, so rename_file
  // itself updated the kept listing.
  EXPECT_EQ(dos::find_files(s.path + "/*.N*"), std::vector<std::string>{"C.NUT"});
  EXPECT_TRUE(dos::find_files(s.path + "/*.OUT").empty());

  EXPECT_TRUE(dos::remove_file(s.path + "/c.nut"));
  EXPECT_FALSE(dos::exists(s.path + "/C.NUT"));
  EXPECT_TRUE(dos::find_files(s.path + "/*.N*").empty());
  // A second delete of the same name fails with ENOENT.
  EXPECT_FALSE(dos::remove_file(s.path + "/c.nut"));
  EXPECT_EQ(errno, ENOENT);
}

// The target "00000004.MO1" lands on the file spelled "00000004.mo1", so that spelling survives
// and the temporary leaves the listing.
TEST(DosFs, ReplaceTakesTheOldFilesNameWhateverItsCase) {
  scratch::Dir s;
  write_file(s / "x.tmp", "new");
  write_file(s / "00000004.mo1", "old");
  EXPECT_TRUE(dos::replace_file(s.path + "/X.TMP", s.path + "/00000004.MO1"));
  EXPECT_EQ(read_file(s / "00000004.mo1"), "new");
  EXPECT_EQ(dos::find_files(s.path + "/*.*"), std::vector<std::string>{"00000004.mo1"});
  write_file(s / "y.tmp", "newer");
  // With no target in any case, the name is used as given, "00000004.MO2".
  EXPECT_TRUE(dos::replace_file(s.path + "/y.tmp", s.path + "/00000004.MO2"));
  EXPECT_EQ(dos::find_files(s.path + "/*.MO?"), (std::vector<std::string>{"00000004.mo1", "00000004.MO2"}));
  // "y.tmp" was renamed away by the previous replace, so this one fails with ENOENT.
  EXPECT_FALSE(dos::replace_file(s.path + "/y.tmp", s.path + "/00000004.MO3"));
  EXPECT_EQ(errno, ENOENT);
}

TEST(DosFs, SearchGivesOrdinaryFilesInUpperCasedOrder) {
  scratch::Dir s;
  for (const char* name : {"b.msg", "A.MSG", "c.Msg", "_x.msg", ".hidden.msg", "10.MSG", "9.msg"}) {
    write_file(s / name, "");
  }
  make_dir(s / "dir.msg");
  symlink((s.path + "/b.msg").c_str(), (s.path + "/link.msg").c_str());
  symlink((s.path + "/dir.msg").c_str(), (s.path + "/dirlink.msg").c_str());
  // Byte order puts "10.MSG" before "9.msg" ('1' before '9') and "_x.msg" last ('_' follows the
  // upper-case letters); ".hidden.msg" is left out for its leading dot, "dir.msg" and
  // "dirlink.msg" as directories, while "link.msg" is kept because it leads to a regular file.
  EXPECT_EQ(dos::find_files(s.path + "/*.MSG"),
            (std::vector<std::string>{"10.MSG", "9.msg", "A.MSG", "b.msg", "c.Msg", "link.msg", "_x.msg"}));
  // "B*" matches "b.msg" regardless of case; no other name starts with that letter.
  EXPECT_EQ(dos::find_files(s.path + "/B*"), std::vector<std::string>{"b.msg"});
  EXPECT_TRUE(dos::find_files(s.path + "/nowhere/*.*").empty());
}

TEST(DosFs, DirectoriesAreFoundAndMadeApartFromFiles) {
  scratch::Dir s;
  make_dir(s / "outb");
  make_dir(s / "OUTB.003");
  make_dir(s / ".outb.004");
  write_file(s / "outb.005", "");
  symlink((s.path + "/outb").c_str(), (s.path + "/outb.006").c_str());
  // Seen before the directory below is made: the listing is kept up to date.
  EXPECT_EQ(dos::find_directories(s.path + "/outb.*"), (std::vector<std::string>{"OUTB.003", "outb.006"}));
  // A trailing separator is accepted, and the next search lists the new directory at once, ordered
  // before "OUTB.003".
  ASSERT_TRUE(dos::make_directory(s.path + "/outb.002/"));
  EXPECT_EQ(dos::find_directories(s.path + "/outb.*"),
            (std::vector<std::string>{"outb.002", "OUTB.003", "outb.006"}));
  EXPECT_EQ(dos::find_files(s.path + "/outb.*"), std::vector<std::string>{"outb.005"});
  EXPECT_TRUE(dos::is_directory(s.path + "/Outb.002"));
  // A name taken in any letter case is not made again.
  EXPECT_FALSE(dos::make_directory(s.path + "/outb.003"));
  EXPECT_EQ(errno, EEXIST);
  // A file of that name in another case blocks the directory too.
  EXPECT_FALSE(dos::make_directory(s.path + "/OUTB.005"));
  EXPECT_EQ(errno, EEXIST);
  // A missing parent directory gives ENOENT.
  EXPECT_FALSE(dos::make_directory(s.path + "/nowhere/outb"));
  EXPECT_EQ(errno, ENOENT);
  // Files made in a new directory are found there.
  write_file(s / "outb.002/00640005.OUT", "");
  EXPECT_EQ(dos::find_files(s.path + "/OUTB.002/*.out"), std::vector<std::string>{"00640005.OUT"});
}

// chmod to 0444 removes owner write; set_normal adds owner read and write, so the mode checked
// afterwards is 0644.
TEST(DosFs, AttributesReadOnlyAndNormal) {
  scratch::Dir s;
  write_file(s / "ro.msg", "");
  chmod((s.path + "/ro.msg").c_str(), 0444);
  EXPECT_TRUE(dos::is_read_only(s.path + "/RO.MSG"));
  EXPECT_TRUE(dos::set_normal(s.path + "/RO.MSG"));
  EXPECT_FALSE(dos::is_read_only(s.path + "/RO.MSG"));
  struct stat st;
  stat((s.path + "/ro.msg").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// "true" exits with 0, the shell's "exit 3" gives 3, and a name not found along PATH gives -1, as
// a program that could not be started does.
TEST(DosFs, RunProgramGivesTheExitStatusOrMinusOne) {
  EXPECT_EQ(dos::run_program("true", {}), 0);
  EXPECT_EQ(dos::run_program("sh", {"-c", "exit 3"}), 3);
  EXPECT_EQ(dos::run_program("no-such-program-anywhere", {"x"}), -1);
}

// The first search reads and keeps the listing; each round then makes and removes a file with
// plain calls outside these functions, and search, exists and the exclusive create must all see
// each change.
TEST(DosFs, SeesWhatAnotherProgramChangesAfterTheNamesWereRead) {
  scratch::Dir s;
  make_dir(s / "out");
  write_file(s / "out/00640001.OUT", "");
  const std::string out = s.path + "/out/";
  ASSERT_EQ(dos::find_files(out + "*.*").size(), 1u);  // the names are read and kept
  for (int round = 0; round < 20; ++round) {
    // Another program makes and removes files behind the kept names, at once or later.
    if (round % 2 == 1) usleep(60000);
    // 1000 plus the round gives four digits, so the names run from "00641000.bsy" to
    // "00641019.bsy", one new name each round.
    const std::string name = "0064" + std::to_string(1000 + round) + ".bsy";
    write_file(s / ("out/" + name), "");
    std::vector<std::string> found = dos::find_files(out + "*.BSY");
    EXPECT_EQ(found, std::vector<std::string>{name}) << round;
    EXPECT_TRUE(dos::exists(out + name)) << round;
    int fd = dos::open_file(out + name, O_RDWR | O_CREAT | O_EXCL, 0666);
    EXPECT_LT(fd, 0) << round;  // never created over
    EXPECT_EQ(errno, EEXIST) << round;
    ASSERT_EQ(unlink((out + name).c_str()), 0);
    EXPECT_TRUE(dos::find_files(out + "*.BSY").empty()) << round;
    // A change of the program's own in between keeps the kept names exact.
    fd = dos::open_file(out + "0064000" + std::to_string(round % 10) + ".TMP", O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  EXPECT_EQ(dos::find_files(out + "*.TMP").size(), 10u);
}

// "WORK" is found as "work"; the link inside is removed while "outside", which it points to, keeps
// its content, and a missing directory still returns true.
TEST(RemoveTree, RemovesEverythingUnderItAndFollowsNoLink) {
  scratch::Dir s;
  make_dir(s.path + "/work");
  make_dir(s.path + "/work/arca.1234");
  write_file(s.path + "/work/arca.1234/tmp", "t");
  write_file(s.path + "/work/copy.MO1", "c");
  write_file(s.path + "/outside", "kept");
  ASSERT_EQ(symlink((s.path + "/outside").c_str(), (s.path + "/work/link").c_str()), 0);
  EXPECT_TRUE(dos::remove_tree(s.path + "/WORK"));
  EXPECT_FALSE(dos::exists(s.path + "/work"));
  EXPECT_EQ(read_file(s.path + "/outside"), "kept");
  EXPECT_TRUE(dos::remove_tree(s.path + "/missing"));
}
