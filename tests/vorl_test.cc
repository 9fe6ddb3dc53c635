// Vorl end to end: the console texts, the exit codes and USER.BBS byte for byte.
#include <sys/stat.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace {

// Each run checked in this file prints this line first, whether it succeeds or fails.
const std::string kOpening = "Vorl. Creates a User.Bbs file.\r\n";
const std::string kUsage = "ERROR.  Usage: Vorl firstname lastname password\r\n";

// unprivileged defaults to false, so most runs keep the test's own user. cwd is the directory
// where Vorl creates USER.BBS.
e2e::RunResult vorl(const e2e::TempDir& dir, const std::vector<std::string>& args, bool unprivileged = false) {
  e2e::RunOptions options;
  options.cwd = dir.path;
  options.unprivileged = unprivileged;
  return e2e::run("Vorl", args, options);
}

// The record the host expects for a name and password already title-cased.
std::string expected_record(const std::string& name, const std::string& password) {
  // The record is 180 bytes and zero-filled, so every byte not set below must also be zero in
  // Vorl's file.
  std::string r(180, '\0');
  // A replace whose count equals the inserted length overwrites in place and keeps the size at
  // 180. A 35-byte name fills bytes 0 to 34, well before offset 112.
  r.replace(0, name.size(), name);
  // A password of at most 15 bytes starts at byte 112 and ends by byte 126, before the fixed bytes
  // from 130 on.
  r.replace(112, password.size(), password);
  // Four single bytes take fixed values, the same whatever name and password are passed in.
  r[130] = 6;
  r[140] = 10;
  r[174] = 79;
  r[175] = 23;
  return r;
}

}  // namespace

TEST(Vorl, CreatesTheUserFileAndRefusesToReplaceIt) {
  e2e::TempDir dir;
  e2e::RunResult r = vorl(dir, {"john", "smith", "secret"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kOpening + "USER.BBS created.\r\n" + "Hello, john.  Welcome to Nimb-Board.\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(e2e::list_dir(dir.path), std::vector<std::string>{"USER.BBS"});
  const std::string first = e2e::read_file(dir / "USER.BBS");
  // john and smith are title-cased and joined by one space, and secret becomes Secret.
  EXPECT_EQ(first, expected_record("John Smith", "Secret"));
  // The password is in the clear: only the owner may read the file.
  struct stat st;
  ASSERT_EQ(stat((dir / "USER.BBS").c_str(), &st), 0);
  // st_mode also carries the file type, so it is masked down to the nine permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  r = vorl(dir, {"mary", "jones", "other"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kOpening);
  EXPECT_EQ(r.err, "Can't create USER.BBS: File exists\n");
  // The refused run for mary leaves john's record untouched.
  EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), first);
}

TEST(Vorl, AUserFileInAnyLetterCaseIsNotReplacedEither) {
  e2e::TempDir dir;
  // The existing name is lower case, and Vorl still refuses because its check ignores letter case.
  e2e::write_file(dir / "user.bbs", "host data");
  e2e::RunResult r = vorl(dir, {"john", "smith", "secret"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Can't create USER.BBS: File exists\n");
  EXPECT_EQ(e2e::list_dir(dir.path), std::vector<std::string>{"user.bbs"});
  EXPECT_EQ(e2e::read_file(dir / "user.bbs"), "host data");
}

TEST(Vorl, TitleCasesNameAndPasswordButGreetsAsTyped) {
  e2e::TempDir dir;
  e2e::RunResult r = vorl(dir, {"MCDONALD-SMITH", "o'neil", "pass-word9x"});
  EXPECT_EQ(r.status, 0);
  // The greeting echoes the first name exactly as typed.
  EXPECT_EQ(r.out, kOpening + "USER.BBS created.\r\n" + "Hello, MCDONALD-SMITH.  Welcome to Nimb-Board.\r\n");
  EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_record("Mcdonald-Smith O'Neil", "Pass-Word9x"));
}

TEST(Vorl, LengthLimitsOfNameAndPassword) {
  const std::string f17(17, 'a'), l17(17, 'b'), l18(18, 'b');
  const std::string p15(15, 'p'), p16(16, 'p');
  const struct {
    std::string first, last, password;
    std::string message;  // empty: accepted
  } cases[] = {
      {f17, l17, p15, ""},
      {f17, l18, "x", "FIRST+LAST names must be 35 chars. or shorter."},
      {"a", "b", p16, "PASSWORD must be 15 chars. or shorter."},
      {f17, l18, p16, "FIRST+LAST names must be 35 chars. or shorter."},  // the name is checked first
  };
  for (const auto& c : cases) {
    e2e::TempDir dir;
    e2e::RunResult r = vorl(dir, {c.first, c.last, c.password});
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0);
      std::string name = "A" + std::string(16, 'a') + " B" + std::string(16, 'b');
      // Even the longest accepted name and password are title-cased before they are stored.
      EXPECT_EQ(e2e::read_file(dir / "USER.BBS"), expected_record(name, "P" + std::string(14, 'p')));
    } else {
      EXPECT_EQ(r.status, 1) << c.message;
      // A refusal message has no line end and goes to standard output after the opening line.
      EXPECT_EQ(r.out, kOpening + c.message);
      EXPECT_EQ(r.err, "");
      // A refused run leaves the directory empty.
      EXPECT_TRUE(e2e::list_dir(dir.path).empty());
    }
  }
}

TEST(Vorl, WrongNumberOfArgumentsGivesUsage) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"john", "smith"}, {"john", "smith", "secret", "extra"}}) {
    e2e::TempDir dir;
    e2e::RunResult r = vorl(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kOpening + kUsage);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(e2e::list_dir(dir.path).empty());
  }
}

TEST(Vorl, UnwritableDirectoryIsReported) {
  e2e::TempDir dir;
  e2e::make_dir(dir / "locked");
  chmod((dir / "locked").c_str(), 0555);
  e2e::RunOptions options;
  options.cwd = dir / "locked";
  // As root the 0555 mode would not stop the create, so Vorl is run as another user to get EACCES.
  options.unprivileged = true;
  e2e::RunResult r = e2e::run("Vorl", {"john", "smith", "secret"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kOpening);
  EXPECT_EQ(r.err, "Can't create USER.BBS: Permission denied\n");
  EXPECT_TRUE(e2e::list_dir(dir / "locked").empty());
}

TEST(Vorl, FullDiskIsReportedAsAWriteError) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  e2e::TempDir dir;
  const std::string disk = dir / "disk";
  e2e::make_dir(disk);
  ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
  // Fill every block; a new file still gets its name, but no byte of data.
  if (std::FILE* filler = std::fopen((disk + "/filler").c_str(), "wb")) {
    // Writing more than the 16 KiB disk holds leaves no free block for USER.BBS's data.
    std::string block(64 * 1024, 'x');
    std::fwrite(block.data(), 1, block.size(), filler);
    std::fclose(filler);
  }
  e2e::RunOptions options;
  options.cwd = disk;
  e2e::RunResult r = e2e::run("Vorl", {"john", "smith", "secret"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kOpening);
  // The create succeeded, so the failure shows up at the write, with ENOSPC's text.
  EXPECT_EQ(r.err, "Error writing USER.BBS: No space left on device\n");
  // No half-written user file is left to stand in the way of the next run.
  EXPECT_EQ(e2e::list_dir(disk), std::vector<std::string>{"filler"});
  // Unmounting lets the TempDir's cleanup remove the directory underneath.
  umount(disk.c_str());
}
