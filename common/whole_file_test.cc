// Files written whole: never a part of one under its name, never a name replaced that must
// not be, the mode and group each policy gives, and several files that change together.
#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dosfs.h"
#include "common/file_io.h"
#include "tests/support/scratch.h"

using scratch::read_file;
using scratch::write_file;

namespace {

whole::Content bytes(const std::string& text) {
  return [text](int fd) { return io::write_all(fd, text); };
}

const whole::Content kFailingContent = [](int) {
  errno = ENOSPC;
  return false;
};

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

gid_t group_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_gid : static_cast<gid_t>(-1);
}

}  // namespace

TEST(WholeFile, CreateNeverReplacesAndLeavesNoTemporary) {
  scratch::Dir d;
  const whole::Policy policy;
  ASSERT_TRUE(whole::create(d / "USER.BBS", d / "USER.BBS.1.tmp", bytes("first"), policy));
  EXPECT_EQ(read_file(d / "USER.BBS"), "first");
  // A name taken in another letter case is taken.
  EXPECT_FALSE(whole::create(d / "user.bbs", d / "user.bbs.1.tmp", bytes("second"), policy));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(d / "USER.BBS"), "first");
  // Content that cannot be written: its errno, and nothing left.
  EXPECT_FALSE(whole::create(d / "NEW.BBS", d / "NEW.BBS.1.tmp", kFailingContent, policy));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(scratch::list_dir(d.path), std::vector<std::string>{"USER.BBS"});
}

TEST(WholeFile, ReplaceKeepsTheOldFileUntilTheNewIsWhole) {
  scratch::Dir d;
  write_file(d / "nodelist.sys", "old");
  ::chmod((d / "nodelist.sys").c_str(), 0640);
  whole::Policy policy{whole::Durability::unsynced, whole::ModeFrom::old_file, 0600};
  EXPECT_FALSE(whole::replace(d / "NODELIST.SYS", d / "NODELIST.SYS.1.tmp", kFailingContent, policy));
  EXPECT_EQ(scratch::contents(d.path), (std::map<std::string, std::string>{{"nodelist.sys", "old"}}));
  ASSERT_TRUE(whole::replace(d / "NODELIST.SYS", d / "NODELIST.SYS.1.tmp", bytes("new"), policy));
  // The name on disk is kept, and so is the old file's mode.
  EXPECT_EQ(scratch::contents(d.path), (std::map<std::string, std::string>{{"nodelist.sys", "new"}}));
  EXPECT_EQ(mode_of(d / "nodelist.sys"), 0640u);
  // A new file takes the policy's mode less the umask.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(whole::replace(d / "NODELIST.IDX", d / "NODELIST.IDX.1.tmp", bytes("idx"), policy));
  policy.mode = 0666;
  ASSERT_TRUE(whole::replace(d / "OTHER", d / "OTHER.1.tmp", bytes("o"), policy));
  ::umask(mask);
  EXPECT_EQ(mode_of(d / "NODELIST.IDX"), 0600u);
  EXPECT_EQ(mode_of(d / "OTHER"), 0644u);
}

TEST(WholeFile, DirectoryPolicyGivesTheSetGroupIdGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a directory another group needs root";
  scratch::Dir d;
  const std::string area = d / "outb";
  scratch::make_dir(area);
  constexpr gid_t kMailerGroup = 4242;
  ASSERT_EQ(::chown(area.c_str(), 0, kMailerGroup), 0);
  ASSERT_EQ(::chmod(area.c_str(), 02775), 0);
  // A file a child program made elsewhere, with the group it had there.
  write_file(d / "made-elsewhere", "archive");
  ::chmod((d / "made-elsewhere").c_str(), 0600);
  const int fd = ::open((d / "made-elsewhere").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const mode_t mask = ::umask(002);
  EXPECT_TRUE(whole::give_directory_policy(fd, area));
  ::umask(mask);
  ::close(fd);
  EXPECT_EQ(group_of(d / "made-elsewhere"), kMailerGroup);
  EXPECT_EQ(mode_of(d / "made-elsewhere"), 0664u);
  // A file made in the directory gets its group too.
  ASSERT_TRUE(whole::create(area + "/00000005.OUT", area + "/00000005.OUT.1.tmp", bytes("pkt"), whole::Policy{}));
  EXPECT_EQ(group_of(area + "/00000005.OUT"), kMailerGroup);
}

namespace {

std::vector<whole::Part> pair_parts(const scratch::Dir& d, const std::string& sys, const std::string& idx) {
  return {whole::Part{d / "NODELIST.SYS", d / "NODELIST.SYS.7.tmp", d / "NODELIST.SYS.old.7.tmp", bytes(sys)},
          whole::Part{d / "NODELIST.IDX", d / "NODELIST.IDX.7.tmp", d / "NODELIST.IDX.old.7.tmp", bytes(idx)}};
}

}  // namespace

TEST(WholeFile, SeveralFilesChangeTogetherOrNotAtAll) {
  scratch::Dir d;
  write_file(d / "NODELIST.SYS", "old sys");
  write_file(d / "NODELIST.IDX", "old idx");
  const std::string record = d / "NODELIST.7.tmp";
  auto parts = pair_parts(d, "new sys", "new idx");
  ASSERT_TRUE(whole::replace_together(parts, record, whole::Policy{}));
  const std::map<std::string, std::string> both_new{{"NODELIST.IDX", "new idx"}, {"NODELIST.SYS", "new sys"}};
  EXPECT_EQ(scratch::contents(d.path), both_new);

  // The second file cannot be put in place (a directory is in the way): the first is put back.
  ::unlink((d / "NODELIST.IDX").c_str());
  scratch::make_dir(d / "NODELIST.IDX");
  parts = pair_parts(d, "third sys", "third idx");
  std::size_t failed = 0;
  EXPECT_FALSE(whole::replace_together(parts, record, whole::Policy{}, &failed));
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(scratch::contents(d.path),
            (std::map<std::string, std::string>{{"NODELIST.IDX", "<dir>"}, {"NODELIST.SYS", "new sys"}}));

  // Content that cannot be written: nothing moved, nothing left.
  ::rmdir((d / "NODELIST.IDX").c_str());
  write_file(d / "NODELIST.IDX", "new idx");
  parts = pair_parts(d, "x", "y");
  parts[1].content = kFailingContent;
  EXPECT_FALSE(whole::replace_together(parts, record, whole::Policy{}, &failed));
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(scratch::contents(d.path), both_new);
}

TEST(WholeFile, AStoppedRunIsFinishedFromItsRecord) {
  scratch::Dir d;
  const std::string record = d / "NODELIST.7.tmp";
  const std::string text = d / "NODELIST.SYS\t" + d / "NODELIST.SYS.7.tmp\t" + d / "NODELIST.SYS.old.7.tmp\n" +
                           d / "NODELIST.IDX\t" + d / "NODELIST.IDX.7.tmp\t" + d / "NODELIST.IDX.old.7.tmp\n";
  // Stopped between the two renames: the first file new, its old one under its second name.
  write_file(d / "NODELIST.SYS", "new sys");
  write_file(d / "NODELIST.SYS.old.7.tmp", "old sys");
  write_file(d / "NODELIST.IDX", "old idx");
  ASSERT_EQ(::link((d / "NODELIST.IDX").c_str(), (d / "NODELIST.IDX.old.7.tmp").c_str()), 0);
  write_file(d / "NODELIST.IDX.7.tmp", "new idx");
  write_file(record, text + "end\n");
  dos::forget_directories();
  std::string error;
  ASSERT_TRUE(whole::finish_together(record, &error)) << error;
  EXPECT_EQ(scratch::contents(d.path),
            (std::map<std::string, std::string>{{"NODELIST.IDX", "new idx"}, {"NODELIST.SYS", "new sys"}}));

  // Stopped while the record was written: the temporaries go, the old files stay.
  write_file(d / "NODELIST.SYS.7.tmp", "newer sys");
  write_file(d / "NODELIST.IDX.7.tmp", "newer");
  write_file(record, text);
  dos::forget_directories();
  ASSERT_TRUE(whole::finish_together(record, &error)) << error;
  EXPECT_EQ(scratch::contents(d.path),
            (std::map<std::string, std::string>{{"NODELIST.IDX", "new idx"}, {"NODELIST.SYS", "new sys"}}));
}

TEST(WholeFile, AFileWrittenStepByStepGetsItsNameOnlyWhenFree) {
  scratch::Dir d;
  const whole::Policy policy{whole::Durability::unsynced, whole::ModeFrom::directory, 0666};
  int fd = whole::open_temporary(d / "00640005.OUT", d / "00640005.OUT.1.tmp", policy);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(io::write_all(fd, std::string("packet")));
  EXPECT_EQ(scratch::list_dir(d.path), std::vector<std::string>{"00640005.OUT.1.tmp"});
  ASSERT_TRUE(whole::give_name(fd, d / "00640005.OUT", d / "00640005.OUT.1.tmp", policy));
  ::close(fd);
  EXPECT_EQ(read_file(d / "00640005.OUT"), "packet");

  // A name another program took meanwhile stays its file; the
  // temporary's name goes, and its content is still there through the descriptor.
  fd = whole::open_temporary(d / "00640005.CUT", d / "00640005.CUT.1.tmp", policy);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(io::write_all(fd, std::string("mine")));
  write_file(d / "00640005.CUT", "theirs");
  EXPECT_FALSE(whole::give_name(fd, d / "00640005.CUT", d / "00640005.CUT.1.tmp", policy));
  EXPECT_EQ(errno, EEXIST);
  char back[4] = {};
  EXPECT_EQ(io::read_at(fd, back, sizeof back, 0), 4);
  EXPECT_EQ(std::string(back, 4), "mine");
  ::close(fd);
  EXPECT_EQ(scratch::list_dir(d.path), (std::vector<std::string>{"00640005.CUT", "00640005.OUT"}));

  // Parts whose temporaries their caller wrote are replaced together like the others.
  write_file(d / "NODELIST.SYS", "old sys");
  std::vector<whole::Part> parts = {{d / "NODELIST.SYS", d / "NODELIST.SYS.1.tmp", d / "NODELIST.SYS.old.1.tmp", {}},
                                    {d / "NODELIST.IDX", d / "NODELIST.IDX.1.tmp", d / "NODELIST.IDX.old.1.tmp", {}}};
  for (const whole::Part& p : parts) {
    fd = whole::open_temporary(p.path, p.temporary, policy);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(io::write_all(fd, std::string("new")));
    ::close(fd);
  }
  ASSERT_TRUE(whole::replace_together(parts, d / "NODELIST.1.tmp", whole::Policy{}));
  EXPECT_EQ(read_file(d / "NODELIST.SYS"), "new");
  EXPECT_EQ(read_file(d / "NODELIST.IDX"), "new");
  EXPECT_EQ(scratch::list_dir(d.path).size(), 4u);
}
