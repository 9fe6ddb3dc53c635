// NIMBpost end to end: the stored message it writes byte for byte, numbered one above the
// highest, with and without the node settings file; what stops it before anything is written;
// several writers at once never sharing a number; a full disk leaving nothing behind.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace {

using Files = std::vector<std::string>;

// 2026-12-13 16:35:56 UTC, the date in UTC too.
const std::vector<std::string> kClock = {"NIMB_TEST_TIME=1797179756", "TZ=UTC"};
// The date text the stored messages carry for the kClock time, with two spaces between the date
// and the time.
const std::string kDate = "13 Dec 26  16:35:56";
// The MSGID serial of message N at that clock: (1797179756 mod 2^27) * 32 + N mod 32.
std::string serial(int number) {
  // Sixteen bytes hold the eight hex digits and the terminating NUL.
  char text[16];
  // The clock's low 27 bits are shifted up five places and the message number's low five bits fill
  // the gap. serial(11) and serial(43) therefore end in the same five bits, 01011.
  std::snprintf(text, sizeof text, "%08x", ((1797179756u & ((1u << 27) - 1)) << 5) | (number & 31));
  return text;
}

// Attribute bit that the -bpck case expects alongside encode::kCrash and encode::kKillSent.
constexpr int kPrivate = 0x0001;

// The node 1:100/5 (also 100/6): its parameter file, its settings file, and the message path.
struct PostNode {
  scratch::Dir dir;
  PostNode() {
    scratch::write_file(dir / "node.prm", encode::parameter_file({{100, 5}, {100, 6}}));
    scratch::write_file(dir / "node.cfg", "zone 1\n");
    scratch::make_dir(dir / "net");
  }
  // args is taken by value, so the -inode.prm -mnet prefix and the optional -anode.cfg never
  // change the caller's vector. Every run gets the fixed clock of kClock and input on standard
  // input.
  e2e::RunResult post(std::vector<std::string> args, const std::string& input, bool settings = true) const {
    args.insert(args.begin(), {"-inode.prm", "-mnet"});
    if (settings) args.push_back("-anode.cfg");
    e2e::RunOptions options;
    options.cwd = dir.path;
    options.env = kClock;
    options.input = input;
    return e2e::run("NIMBpost", args, options);
  }
  Files files() const { return scratch::list_dir(dir / "net"); }
  std::string msg(const std::string& name) const { return scratch::read_file(dir / ("net/" + name)); }
};

// Defaults shared by every case, changed per case afterwards. encode::kLocal is always added, so
// each stored message is expected to carry it whatever the -b bits.
encode::Message expected(encode::Address orig, encode::Address dest, int attributes, const std::string& text) {
  encode::Message m;
  m.from = "Sysop";
  m.to = "Sysop";
  m.subject = "";
  m.date = kDate;
  m.orig = orig;
  m.dest = dest;
  m.attributes = attributes | encode::kLocal;
  m.text = text;
  return m;
}

TEST(NimbpostPost, TheMessageIsWrittenByteForByteUnderTheNumberAboveTheHighest) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    bool settings;
    encode::Message message;
    std::string said;
  };
  // INTL names the destination first, then the origin. The MSGID uses serial(11) because this is
  // the eleventh number, and the CRLF input lines come back ending in CR only.
  encode::Message named = expected({100, 5}, {100, 0}, kPrivate | encode::kCrash | encode::kKillSent,
                                   "\x01INTL 1:100/0 1:100/5\r\x01MSGID: 1:100/5 " + serial(11) +
                                       "\rFirst line.\rSecond line.\r");
  named.from = "John Smith";
  named.to = "Hub Sysop";
  named.subject = "A test";
  // -bfh gives file-attached plus hold. The empty input gives an empty text, and the subject
  // carries the attached file's path.
  encode::Message attach = expected({100, 6}, {5020, 999}, encode::kFileAttached | encode::kHold, "");
  attach.subject = "/srv/files/report.txt";
  const Case cases[] = {
      {{"-t100/0", "-fJohn Smith", "-uHub Sysop", "-sA test", "-bpck"}, "First line.\r\nSecond line.", true, named,
       "Wrote net/11.MSG for 1:100/0\n"},
      // A point of another zone; from a point of this node: FMPT and TOPT.
      {{"-t2:5020/999.7", "-o100/5.3"}, "Hello.\n", true,
       expected({100, 5}, {5020, 999}, 0,
                "\x01INTL 2:5020/999 1:100/5\r\x01" "FMPT 3\r\x01TOPT 7\r\x01MSGID: 1:100/5.3 " + serial(12) +
                    "\rHello.\r"),
       "Wrote net/12.MSG for 2:5020/999.7\n"},
      // Without the settings file: no line in front; an attach from another own address.
      {{"-t5020/999", "-o100/6", "-s/srv/files/report.txt", "-bfh"}, "", false, attach,
       "Wrote net/13.MSG for 5020/999\n"},
  };
  // Expecting 11.MSG first shows that 10.msg counts despite its lower-case suffix. 40000.MSG and
  // 0x.MSG are not taken as the highest, and none of the four files is touched.
  PostNode n;
  scratch::write_file(n.dir / "net/3.MSG", "three");
  scratch::write_file(n.dir / "net/10.msg", "ten");
  scratch::write_file(n.dir / "net/40000.MSG", "no number of the host's");
  scratch::write_file(n.dir / "net/0x.MSG", "no number");
  // Incremented before each case, so the three cases take 11, 12 and 13, matching the serial()
  // arguments above.
  int number = 10;
  for (const Case& c : cases) {
    ++number;
    SCOPED_TRACE(number);
    const e2e::RunResult r = n.post(c.args, c.input, c.settings);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.said);
    EXPECT_EQ(r.err, "");
    const std::string name = std::to_string(number) + ".MSG";
    EXPECT_TRUE(n.msg(name) == encode::stored_message(c.message)) << name;
  }
  EXPECT_EQ(n.files(), (Files{"0x.MSG", "10.msg", "11.MSG", "12.MSG", "13.MSG", "3.MSG", "40000.MSG"}));

  // An empty message path starts at 1.
  PostNode empty;
  // No settings file and empty input; the first number in an empty path is 1.
  const e2e::RunResult r = empty.post({"-t100/0"}, "", false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(empty.files(), Files{"1.MSG"});
}

TEST(NimbpostPost, AWrongCommandLineOrSettingStopsItBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;  // after -inode.prm
    std::string input;
    int status;
    std::string said;  // its first line on standard error
  };
  // One character past the 71 that the subject field holds.
  const std::string subject72(72, 's');
  const Case cases[] = {
      {{"-mnet"}, "", 1, "NIMBpost: no destination address given (-t)"},
      {{"-t100/0"}, "", 1, "NIMBpost: no message path given (-m)"},
      {{"-mnet", "-t100/0", "-x"}, "", 1, "NIMBpost: unknown option -x"},
      {{"-mnet", "-t100"}, "", 1, "NIMBpost: expected an address N/M, Z:N/M or Z:N/M.P after -t, found '100'"},
      {{"-mnet", "-t2:100/0"}, "", 1,
       "NIMBpost: the address after -t names a zone or a point: give the node settings file (-a)"},
      {{"-mnet", "-t100/0.1"}, "", 1,
       "NIMBpost: the address after -t names a zone or a point: give the node settings file (-a)"},
      {{"-mnet", "-t100/0", "-o100/7"}, "", 1, "NIMBpost: the address after -o, 100/7, is none of the node's own addresses"},
      {{"-mnet", "-t100/0", "-anode.cfg", "-o2:100/5"}, "", 1,
       "NIMBpost: the address after -o, 2:100/5, is none of the node's own addresses"},
      {{"-mnet", "-t100/0", "-bcz"}, "", 1, "NIMBpost: expected message bits from c, h, k, f, r, p after -b, found 'z'"},
      {{"-mnet", "-t100/0", "-br"}, "", 1, "NIMBpost: a file attach or request names its files in the subject (-s)"},
      {{"-mnet", "-t100/0", "-s" + subject72}, "", 1,
       "NIMBpost: the subject has 72 characters, more than the 71 a message holds"},
      {{"-mnet", "-t100/0", "-f" + std::string(36, 'f')}, "", 1,
       "NIMBpost: the from user name has 36 characters, more than the 35 a message holds"},
      {{"-mnet", "-t100/0"}, std::string("text\0more", 9), 1,
       "NIMBpost: standard input holds a NUL byte at offset 4: a message text cannot hold one"},
      {{"-mmissing", "-t100/0"}, "", 1, "NIMBpost: the message path missing/ is no directory"},
      {{"-mnet", "-t100/0", "-abad.cfg"}, "", 1, "NIMBpost: bad.cfg:1: "},
      {{"-mfull", "-t100/0"}, "", 2,
       "NIMBpost: no message number above the highest in full/ is free (32767 is the last)"},
  };
  PostNode n;
  scratch::write_file(n.dir / "bad.cfg", "zone x\n");
  scratch::make_dir(n.dir / "full");
  // With 32767.MSG present there is no number above the highest, which ends the -mfull case with
  // status 2 instead of 1.
  scratch::write_file(n.dir / "full/32767.MSG", "last");
  for (const Case& c : cases) {
    // Each case starts from the parameter file and adds its own arguments. kClock is not set,
    // since nothing should reach the point of writing.
    std::vector<std::string> args = {"-inode.prm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    e2e::RunOptions options;
    options.cwd = n.dir.path;
    options.input = c.input;
    const e2e::RunResult r = e2e::run("NIMBpost", args, options);
    SCOPED_TRACE(c.said);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // Only a prefix is compared: the bad.cfg case gives just "bad.cfg:1: " and the reason that
    // follows is not fixed here.
    EXPECT_EQ(r.err.substr(0, c.said.size()), c.said) << r.err;
    // net/ must stay empty after every case, including the ones that fail late on a subject length
    // or a NUL.
    EXPECT_EQ(n.files(), Files{});
  }
  // A missing parameter file says so with the system's reason.
  const e2e::RunResult r = e2e::run_in(n.dir.path, "NIMBpost", {"-imissing.prm", "-mnet", "-t100/0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "NIMBpost: cannot open the parameter file missing.prm: No such file or directory\n");
  // The -mfull case left full/ with only its own file.
  EXPECT_EQ(scratch::list_dir(n.dir / "full"), Files{"32767.MSG"});
}

// Posts at once from several processes, and a writer that makes "N.MSG" files exclusively one
// above the highest as it sees it: every message keeps its own number and bytes.
TEST(NimbpostPost, WritersAtTheSameMomentNeverShareANumber) {
  PostNode n;
  constexpr int kPosters = 8;
  constexpr int kWrites = 30;
  std::vector<e2e::RunResult> results(kPosters);
  std::vector<std::thread> posters;
  // The writer claims numbers the way the posters must: O_EXCL makes creation fail with EEXIST
  // instead of overwriting, and on that failure the next number is tried.
  std::thread writer([&] {
    for (int k = 0; k < kWrites; ++k) {
      int highest = 0;
      for (const std::string& name : scratch::list_dir(n.dir / "net")) {
        // atoi stops at the dot, so "12.MSG" gives 12.
        if (name.ends_with(".MSG")) highest = std::max(highest, std::atoi(name.c_str()));
      }
      for (int number = highest + 1;; ++number) {
        const std::string path = n.dir / ("net/" + std::to_string(number) + ".MSG");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
          ASSERT_EQ(errno, EEXIST);
          continue;
        }
        const std::string bytes = "writer " + std::to_string(k);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        break;
      }
    }
  });
  for (int k = 0; k < kPosters; ++k) {
    // Each poster's subject "Post k" is distinct, so its message can be found again by subject.
    posters.emplace_back([&, k] { results[k] = n.post({"-t100/0", "-sPost " + std::to_string(k)}, "Text.\n"); });
  }
  for (std::thread& t : posters) t.join();
  writer.join();

  std::set<std::string> seen;
  for (const std::string& name : n.files()) {
    ASSERT_TRUE(name.ends_with(".MSG")) << "left behind: " << name;
    const std::string bytes = n.msg(name);
    // Writer files are recognised by their leading "writer " and posts by the subject field read
    // at offset 72. Any duplicate key means two writes landed under one name or one content was
    // written twice.
    const std::string what = bytes.rfind("writer ", 0) == 0 ? bytes : encode::text_at(bytes, 72, 72);
    EXPECT_TRUE(seen.insert(what).second) << what << " twice";
  }
  // Exactly kPosters + kWrites distinct files: none lost, none overwritten.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kPosters + kWrites));
  for (int k = 0; k < kPosters; ++k) {
    EXPECT_EQ(results[k].status, 0) << results[k].err;
    EXPECT_TRUE(seen.count("Post " + std::to_string(k))) << k;
    // It says the number it took, and that file holds its message.
    const std::string said = results[k].out;
    // The file name is taken from between "net/" and " for", so "Wrote net/7.MSG for 100/0\n"
    // gives "7.MSG".
    const std::string name = said.substr(said.find("net/") + 4, said.find(" for") - said.find("net/") - 4);
    EXPECT_EQ(encode::text_at(n.msg(name), 72, 72), "Post " + std::to_string(k)) << said;
  }
}

// Posted by an ordinary user into a message path of the host's group (set-group-id, as the
// set-up guide makes it): the message gets that group and the mode the umask leaves.
TEST(NimbpostPost, TheMessageGetsTheGroupOfTheMessagePathAndTheModeTheUmaskLeaves) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  // A group id used only for this test; it does not need to exist for chown to succeed as root.
  constexpr gid_t kHostGroup = 4321;
  PostNode n;
  const std::string net = n.dir / "net";
  ASSERT_EQ(chown(net.c_str(), 0, kHostGroup), 0);
  // The set-group-id bit makes new files take the directory's group. 0777 lets the unprivileged
  // run create files there.
  ASSERT_EQ(chmod(net.c_str(), 02777), 0);
  e2e::RunOptions options;
  options.cwd = n.dir.path;
  options.unprivileged = true;
  options.input = "From cron.\n";
  // The shell sets the umask and then execs, so NIMBpost inherits umask 007. A creation mode of
  // 0666 would be cut to the 0660 checked below.
  const e2e::RunResult r =
      e2e::run("/bin/sh", {"-c", "umask 007 && exec " + e2e::program("NIMBpost") + " -inode.prm -mnet -t100/5"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat((net + "/1.MSG").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kHostGroup);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  // A nonzero owner shows the message was created by the unprivileged run, not by root.
  EXPECT_NE(st.st_uid, 0u);
}

TEST(NimbpostPost, AFullDiskLeavesNoPartOfTheMessageAndEndsWithStatus2) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  PostNode n;
  const std::string net = n.dir / "net";
  if (mount("tmpfs", net.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount tmpfs";
  // With 5.MSG present, the posts below aim at 6.MSG.
  scratch::write_file(net + "/5.MSG", "five");
  // What is free is less than the message.
  if (std::FILE* f = std::fopen((net + "/filler").c_str(), "wb")) {
    const std::string block(1024, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  // Freeing 8 KiB leaves less room than the 100 KiB message needs.
  std::filesystem::resize_file(net + "/filler", std::filesystem::file_size(net + "/filler") - 8192);
  const e2e::RunResult r = n.post({"-t100/0"}, std::string(100 * 1024, 'y'));
  // The listing is taken before the filler goes, so it shows exactly what the failed run left
  // behind.
  const Files left = n.files();
  std::filesystem::remove(net + "/filler");
  const e2e::RunResult after = n.post({"-t100/0"}, "Fits now.\n");
  const Files then = n.files();
  // Results and listings are captured first, so the mount is gone before any check runs.
  umount(net.c_str());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "NIMBpost: cannot write a message in net/: No space left on device; nothing was written\n");
  EXPECT_EQ(left, (Files{"5.MSG", "filler"}));
  EXPECT_EQ(after.status, 0) << after.err;
  // The retry takes 6.MSG, so the failed run neither left nor held that number.
  EXPECT_EQ(then, (Files{"5.MSG", "6.MSG"}));
}

}  // namespace
