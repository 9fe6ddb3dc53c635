// ARCA end to end with the real arc: what goes into the archive, what is removed, and what
// is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/arc_support.h"
#include "tests/support/e2e.h"
#include "tests/support/scratch.h"

namespace {

using arc_support::members;

// Bytes of every value, CR LF, Ctrl-Z and NUL among them, as a packet may hold.
std::string binary_bytes(int seed, std::size_t size) {
  // Since 7 is odd, i*7 covers every byte value in each block of 256 indexes, and i >> 8 shifts
  // the pattern per block; for seed 1 the bytes start 13, 20, 27.
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + seed * 13 + (i >> 8)) & 0xff);
  return s;
}

// Only the permission bits, and 0 when stat fails.
mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Each test runs ARCA in its own scratch directory, holding an empty out directory.
struct ArcaTest : ::testing::Test {
  scratch::Dir dir;
  e2e::RunOptions here;
  ArcaTest() {
    here.cwd = dir.path;
    scratch::make_dir(dir / "out");
  }
};

TEST_F(ArcaTest, AddsEveryFileByteForByteAndRemovesThemWithD) {
  std::map<std::string, std::string> files = {
      {"0A0B0C0D.PKT", binary_bytes(1, 3000)},
      {"0a0b0c0e.pkt", binary_bytes(2, 60)},  // given in upper case below
      {"12345678.PKT", std::string()},
  };
  for (const auto& [name, bytes] : files) scratch::write_file(dir / name, bytes);

  // The names come as one argument with a leading space and a doubled space; the archive is named
  // under OUT and the lower-case packet in upper case, and both are expected to be found on disk.
  e2e::RunResult r = e2e::run("ARCA", {"OUT/00000004.MO1", " 0A0B0C0D.PKT 0A0B0C0E.PKT  12345678.PKT", "/D"}, here);

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string archive = dir / "out/00000004.MO1";
  // Each file is added and then removed before the next, in the order named, and the archive is
  // reported by its full path.
  EXPECT_EQ(r.out, "Added 0A0B0C0D.PKT to " + archive + "\nRemoved 0A0B0C0D.PKT\n" +
                       "Added 0A0B0C0E.PKT to " + archive + "\nRemoved 0A0B0C0E.PKT\n" +
                       "Added 12345678.PKT to " + archive + "\nRemoved 12345678.PKT\n");
  EXPECT_EQ(members(archive), files);
  // Only out is left: every packet is removed, the empty one too.
  EXPECT_EQ(scratch::list_dir(dir.path), (std::vector<std::string>{"out"}));
  // umask can only be read by setting it, so the lambda sets 0 and restores the old mask; a new
  // archive must get the mode any new file gets under it.
  EXPECT_EQ(mode_of(archive), 0666 & ~[] { mode_t m = umask(0); umask(m); return m; }());
}

TEST_F(ArcaTest, WithoutDKeepsTheFilesAndAddingAgainKeepsOlderMembers) {
  scratch::write_file(dir / "AAAAAAAA.PKT", "first");
  scratch::write_file(dir / "BBBBBBBB.PKT", "second");
  std::string archive = dir / "out/arch.mo1";

  e2e::RunResult r1 = e2e::run("ARCA", {archive, " AAAAAAAA.PKT"}, here);
  ASSERT_EQ(r1.status, 0) << r1.err;
  EXPECT_EQ(r1.out, "Added AAAAAAAA.PKT to " + archive + "\n");
  EXPECT_TRUE(scratch::file_exists(dir / "AAAAAAAA.PKT"));

  // The mode set between the runs must survive the second add.
  chmod(archive.c_str(), 0640);
  // A packet given by full path goes in under its base name, next to the older member.
  e2e::RunResult r2 = e2e::run("ARCA", {archive, " " + dir / "BBBBBBBB.PKT", "/D"}, here);
  ASSERT_EQ(r2.status, 0) << r2.err;
  EXPECT_EQ(members(archive), (std::map<std::string, std::string>{{"AAAAAAAA.PKT", "first"}, {"BBBBBBBB.PKT", "second"}}));
  EXPECT_FALSE(scratch::file_exists(dir / "BBBBBBBB.PKT"));
  EXPECT_EQ(mode_of(archive), 0640u);  // arc alone would leave it 0600
}

TEST_F(ArcaTest, FilesItCannotAddStayAndTheOthersGoIn) {
  std::string archive = dir / "out/arch.mo1";
  scratch::write_file(dir / "OLD.PKT", "in the archive");
  ASSERT_EQ(e2e::run("ARCA", {archive, " OLD.PKT", "/D"}, here).status, 0);

  scratch::write_file(dir / "OLD.PKT", "a newer file of the same name");
  scratch::write_file(dir / "GOOD.PKT", "good");
  scratch::write_file(dir / "TOOLONGNAME.PKT", "long");
  scratch::make_dir(dir / "sub");
  scratch::write_file(dir / "sub/good.pkt", "same name as GOOD.PKT");
  scratch::make_dir(dir / "ADIR.PKT");

  // Five names that cannot go in and one that can; the run goes on past each refusal.
  e2e::RunResult r =
      e2e::run("ARCA", {archive, " OLD.PKT GOOD.PKT TOOLONGNAME.PKT sub/good.pkt MISSING.PKT ADIR.PKT", "/D"}, here);

  // Status 1 when any file was not added, even though GOOD.PKT was added and removed.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Added GOOD.PKT to " + archive + "\nRemoved GOOD.PKT\n");
  for (const char* line : {"ARCA: OLD.PKT not added: the archive holds a file of this name already\n",
                           "ARCA: TOOLONGNAME.PKT not added: name longer than 12 characters\n",
                           "ARCA: sub/good.pkt not added: same name as GOOD.PKT\n",
                           "ARCA: MISSING.PKT not added: No such file or directory\n",
                           "ARCA: ADIR.PKT not added: not an ordinary file\n"}) {
    EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
  }
  // The archived OLD.PKT is not replaced by the newer file, and every refused file stays on disk.
  EXPECT_EQ(members(archive), (std::map<std::string, std::string>{{"GOOD.PKT", "good"}, {"OLD.PKT", "in the archive"}}));
  EXPECT_EQ(scratch::read_file(dir / "OLD.PKT"), "a newer file of the same name");
  EXPECT_TRUE(scratch::file_exists(dir / "TOOLONGNAME.PKT"));
  EXPECT_TRUE(scratch::file_exists(dir / "sub/good.pkt"));
}

TEST_F(ArcaTest, AnArcThatAddsNothingRemovesNothing) {
  // An arc that reports success without doing anything, first on PATH.
  scratch::make_dir(dir / "fake");
  // A script that exits 0 without touching anything.
  scratch::write_file(dir / "fake/arc", "#!/bin/sh\nexit 0\n");
  chmod((dir / "fake/arc").c_str(), 0755);
  scratch::write_file(dir / "AAAAAAAA.PKT", "mail");
  e2e::RunOptions fake = here;
  fake.path_prefix = {dir / "fake"};

  // ARCA checks the archive after arc returns, so a success that added nothing is refused and the
  // packet stays.
  e2e::RunResult r = e2e::run("ARCA", {"out/arch.mo1", " AAAAAAAA.PKT", "/D"}, fake);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("ARCA: AAAAAAAA.PKT not added: not in the archive after adding\n"), std::string::npos) << r.err;
  EXPECT_EQ(scratch::read_file(dir / "AAAAAAAA.PKT"), "mail");

  // And a broken archive: arc fails, the file stays.
  scratch::write_file(dir / "out/bad.mo1", "this is no archive");
  // With the real arc on a file that is no archive, arc's failure is reported and neither file
  // changes.
  r = e2e::run("ARCA", {"out/bad.mo1", " AAAAAAAA.PKT", "/D"}, here);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ARCA: arc ended with status"), std::string::npos) << r.err;
  EXPECT_EQ(scratch::read_file(dir / "AAAAAAAA.PKT"), "mail");
  EXPECT_EQ(scratch::read_file(dir / "out/bad.mo1"), "this is no archive");
}

TEST_F(ArcaTest, BadArgumentsGetTheUsageLine) {
  scratch::write_file(dir / "AAAAAAAA.PKT", "mail");
  // No arguments, no name list, an unknown switch, an extra argument, a name list of blanks, and
  // an archive name without an extension: each gets status 2.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"out/arch.mo1"},
      {"out/arch.mo1", " AAAAAAAA.PKT", "/X"},
      {"out/arch.mo1", " AAAAAAAA.PKT", "/D", "extra"},
      {"out/arch.mo1", "  ", "/D"},
      {"out/archive", " AAAAAAAA.PKT", "/D"},
  };
  for (const auto& args : bad) {
    e2e::RunResult r = e2e::run("ARCA", args, here);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: ARCA ARCHIVE \" NAME NAME ...\" [/D]\n"), std::string::npos) << r.err;
  }
  // Nothing is created in out and the packet is untouched.
  EXPECT_EQ(scratch::list_dir(dir / "out"), std::vector<std::string>{});
  EXPECT_EQ(scratch::read_file(dir / "AAAAAAAA.PKT"), "mail");
}

}  // namespace
