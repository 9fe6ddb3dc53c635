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
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace {

// Vorl's console lines end in CR LF, while its standard-error messages end in LF alone.
const std::string kOpening = "Vorl. Creates a User.Bbs file.\r\n";
const std::string kUsage = "ERROR.  Usage: Vorl firstname lastname password\r\n";

e2e::RunResult vorl(const scratch::Dir& dir, const std::vector<std::string>& args) {
  return e2e::run_in(dir.path, "Vorl", args);
}

}  // namespace

TEST(Vorl, CreatesTheUserFileAndRefusesToReplaceIt) {
  scratch::Dir dir;
  e2e::RunResult r = vorl(dir, {"john", "smith", "secret"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kOpening + "USER.BBS created.\r\n" + "Hello, john.  Welcome to Nimb-Board.\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(scratch::list_dir(dir.path), std::vector<std::string>{"USER.BBS"});
  // Kept to show that the refused second run leaves the file byte for byte as it was.
  const std::string first = scratch::read_file(dir / "USER.BBS");
  EXPECT_EQ(first, encode::user_record("John Smith", "Secret"));
  // The password is in the clear: only the owner may read the file.
  struct stat st;
  ASSERT_EQ(stat((dir / "USER.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  r = vorl(dir, {"mary", "jones", "other"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kOpening);
  // The text after the colon is the system's message for EEXIST, and standard output stops after
  // the opening line.
  EXPECT_EQ(r.err, "Can't create USER.BBS: File exists\n");
  EXPECT_EQ(scratch::read_file(dir / "USER.BBS"), first);
}

TEST(Vorl, AUserFileInAnyLetterCaseIsNotReplacedEither) {
  scratch::Dir dir;
  // Only a lower-case user.bbs exists, yet Vorl refuses. Its check ignores letter case, and no
  // USER.BBS appears beside the existing file.
  scratch::write_file(dir / "user.bbs", "host data");
  e2e::RunResult r = vorl(dir, {"john", "smith", "secret"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Can't create USER.BBS: File exists\n");
  EXPECT_EQ(scratch::list_dir(dir.path), std::vector<std::string>{"user.bbs"});
  EXPECT_EQ(scratch::read_file(dir / "user.bbs"), "host data");
}

TEST(Vorl, TitleCasesNameAndPasswordButGreetsAsTyped) {
  scratch::Dir dir;
  e2e::RunResult r = vorl(dir, {"MCDONALD-SMITH", "o'neil", "pass-word9x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kOpening + "USER.BBS created.\r\n" + "Hello, MCDONALD-SMITH.  Welcome to Nimb-Board.\r\n");
  // Hyphens and apostrophes start a new capital but a digit does not: MCDONALD-SMITH becomes
  // Mcdonald-Smith, o'neil becomes O'Neil, and pass-word9x becomes Pass-Word9x.
  EXPECT_EQ(scratch::read_file(dir / "USER.BBS"), encode::user_record("Mcdonald-Smith O'Neil", "Pass-Word9x"));
}

TEST(Vorl, LengthLimitsOfNameAndPassword) {
  // 17 + 17 letters plus the joining space make 35, the longest name accepted, while a last name
  // of 18 letters makes 36. For passwords, 15 letters pass and 16 are refused.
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
    scratch::Dir dir;
    e2e::RunResult r = vorl(dir, {c.first, c.last, c.password});
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0);
      // Stored title-cased: A and 16 a's, a space, B and 16 b's, which is 35 bytes. The password
      // becomes P and 14 p's.
      std::string name = "A" + std::string(16, 'a') + " B" + std::string(16, 'b');
      EXPECT_EQ(scratch::read_file(dir / "USER.BBS"), encode::user_record(name, "P" + std::string(14, 'p')));
    } else {
      EXPECT_EQ(r.status, 1) << c.message;
      // A length message follows the opening line with no line end of its own, and it goes to
      // standard output.
      EXPECT_EQ(r.out, kOpening + c.message);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(scratch::list_dir(dir.path).empty());
    }
  }
}

TEST(Vorl, WrongNumberOfArgumentsGivesUsage) {
  // Zero, two and four arguments are tried here; only exactly three are accepted.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"john", "smith"}, {"john", "smith", "secret", "extra"}}) {
    scratch::Dir dir;
    e2e::RunResult r = vorl(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kOpening + kUsage);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(scratch::list_dir(dir.path).empty());
  }
}

TEST(Vorl, UnwritableDirectoryIsReported) {
  scratch::Dir dir;
  scratch::make_dir(dir / "locked");
  chmod((dir / "locked").c_str(), 0555);
  // The final true runs Vorl unprivileged. A process running as root would pass the 0555 mode and
  // never get a permission error.
  e2e::RunResult r = e2e::run_in(dir / "locked", "Vorl", {"john", "smith", "secret"}, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kOpening);
  EXPECT_EQ(r.err, "Can't create USER.BBS: Permission denied\n");
  EXPECT_TRUE(scratch::list_dir(dir / "locked").empty());
}

TEST(Vorl, FullDiskIsReportedAsAWriteError) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  scratch::Dir dir;
  const std::string disk = dir / "disk";
  scratch::make_dir(disk);
  // A 16 KiB tmpfs on the scratch subdirectory gives a disk small enough to fill.
  ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k"), 0) << std::strerror(errno);
  // Fill every block; a new file still gets its name, but no byte of data.
  if (std::FILE* filler = std::fopen((disk + "/filler").c_str(), "wb")) {
    // 64 KiB is four times the disk's size, so the write stops once no block is free.
    std::string block(64 * 1024, 'x');
    std::fwrite(block.data(), 1, block.size(), filler);
    std::fclose(filler);
  }
  e2e::RunResult r = e2e::run_in(disk, "Vorl", {"john", "smith", "secret"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kOpening);
  // Creating the file succeeds, so the failure comes at the write and carries ENOSPC's text.
  EXPECT_EQ(r.err, "Error writing USER.BBS: No space left on device\n");
  // No half-written user file is left to stand in the way of the next run.
  EXPECT_EQ(scratch::list_dir(disk), std::vector<std::string>{"filler"});
  // Unmounted so that the scratch directory's destructor can remove the mount point's directory.
  umount(disk.c_str());
}
