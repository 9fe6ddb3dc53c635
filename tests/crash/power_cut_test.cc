// The power-cut simulator on small traces: what the tracer prints read back, and what a cut
// keeps of the writes, names and syncs of a run.
#include "tests/crash/power_cut.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/crash/fs_trace.h"
#include "tests/crash/sync_order.h"
#include "tests/support/scratch.h"

namespace crash {
namespace {

TEST(FsTrace, ReadsCallsAsTheTracerPrintsThem) {
  scratch::Dir dir;
  // A call split by another process's, texts and paths in \x escapes, a vector of buffers, a
  // raw read, a signal and an exit.
  scratch::write_file(
      dir / "trace",
      "7 openat(AT_FDCWD<\\x2f\\x72>, \"\\x2f\\x72\\x2f\\x61\", O_RDWR|O_CREAT|O_EXCL, 0666 <unfinished ...>\n"
      "8 write(1<\\x2f\\x64\\x65\\x76\\x2f\\x6e\\x75\\x6c\\x6c>, \"\\x78\", 1) = 1\n"
      "7 <... openat resumed>) = 3<\\x2f\\x72\\x2f\\x61>\n"
      "7 pwritev(3<\\x2f\\x72\\x2f\\x61>, [{iov_base=\"\\x41\\x2c\", iov_len=2}, {iov_base=\"\\x29\", iov_len=1}], 2, 5) = 3\n"
      "7 read(0x3, 0x7ffd0, 0x1000) = 0x95c\n"
      "7 unlink(\"\\x2f\\x72\\x2f\\x62\") = -1 ENOENT (No such file or directory)\n"
      "7 --- SIGCHLD {si_signo=SIGCHLD} ---\n"
      "7 +++ exited with 0 +++\n");
  std::vector<SysCall> calls;
  std::string why;
  ASSERT_TRUE(read_fs_trace(dir / "trace", &calls, &why)) << why;
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].name, "write");
  EXPECT_EQ(calls[1].name, "openat");
  EXPECT_EQ(calls[1].line, 1);
  EXPECT_EQ(calls[1].result, 3);
  EXPECT_EQ(calls[1].result_path, "/r/a");
  ASSERT_EQ(calls[1].args.size(), 4u);
  std::string text;
  ASSERT_TRUE(decode_text(calls[1].args[1], &text));
  EXPECT_EQ(text, "/r/a");
  int fd = 0;
  // The argument reads AT_FDCWD with the directory the tracer appended, and it comes back as -100
  // with that directory as its text.
  ASSERT_TRUE(decode_fd(calls[1].args[0], &fd, &text));
  EXPECT_EQ(fd, -100);
  EXPECT_EQ(text, "/r");
  ASSERT_EQ(calls[2].args.size(), 4u);
  // The buffers of the vector are joined in their order into one text.
  ASSERT_TRUE(decode_iovecs(calls[2].args[1], &text));
  EXPECT_EQ(text, "A,)");
  // A read's result printed in hex is taken as a number.
  EXPECT_EQ(calls[3].result, 0x95c);
  EXPECT_EQ(calls[4].result, -1);
}

// A node at root: a message path with one stored message and an empty holding area; the run
// traced in lines of "PID call = RESULT" with plain texts.
struct TracedRun {
  scratch::Dir base;
  std::string root = "/node";
  Disk disk;
  std::vector<SysCall> calls;

  // The base holds msg/1.MSG with the six bytes "unsent" and an empty hold, loaded as the disk
  // before any call.
  TracedRun() {
    scratch::make_dir(base / "msg");
    scratch::make_dir(base / "hold");
    scratch::write_file(base / "msg/1.MSG", "unsent");
    std::string why;
    EXPECT_TRUE(load_disk(base.path, root, &disk, &why)) << why;
  }
  void call(const std::string& line) {
    SysCall c;
    ASSERT_TRUE(parse_call_line(line, &c)) << line;
    // Lines are numbered from 1 in the order they are given; these are the numbers check_order
    // reports.
    c.line = static_cast<int>(calls.size()) + 1;
    calls.push_back(c);
    // run.disk always holds the state after the last call given; files() cuts from it.
    replay_call(&disk, c);
  }
  // A packet written under a temporary name and renamed, and the message marked.
  void pack(bool synced) {
    call("1 openat(AT_FDCWD</node>, \"/node/hold/A.OUT.1.tmp\", O_RDWR|O_CREAT|O_EXCL, 0666) = 3</node/hold/A.OUT.1.tmp>");
    call("1 pwrite64(3</node/hold/A.OUT.1.tmp>, \"pkt\", 3, 0) = 3");
    call("1 renameat2(AT_FDCWD</node>, \"/node/hold/A.OUT.1.tmp\", AT_FDCWD</node>, \"/node/hold/A.OUT\", RENAME_NOREPLACE) = 0");
    // fsync of the packet makes its bytes durable, and fsync of hold makes its creation and rename
    // durable.
    if (synced) {
      call("1 fsync(3</node/hold/A.OUT>) = 0");
      call("1 openat(AT_FDCWD</node>, \"/node/hold\", O_RDONLY|O_DIRECTORY) = 4</node/hold>");
      call("1 fsync(4</node/hold>) = 0");
    }
    call("1 openat(AT_FDCWD</node>, \"/node/msg/1.MSG\", O_RDWR) = 5</node/msg/1.MSG>");
    // Writing SENT at offset 0 of "unsent" overwrites four bytes and leaves "nt", so the marked
    // message reads SENTnt.
    call("1 pwrite64(5</node/msg/1.MSG>, \"SENT\", 4, 0) = 4");
  }
  std::map<std::string, std::string> files(CutKind kind, unsigned seed = 0) {
    scratch::Dir out;
    std::string why;
    // Each call writes into a new scratch directory, so write_view always gets a target that does
    // not exist.
    EXPECT_TRUE(write_view(cut_view(disk, make_cut(disk, kind, seed)), out / "n", &why)) << why;
    std::map<std::string, std::string> all;
    // Only hold and msg are collected, keyed by their path under the node.
    for (const auto& [name, bytes] : scratch::contents(out / "n/hold")) all["hold/" + name] = bytes;
    for (const auto& [name, bytes] : scratch::contents(out / "n/msg")) all["msg/" + name] = bytes;
    return all;
  }
};

TEST(PowerCut, WithoutSyncsTheWorstCutKeepsTheMarkAndLosesThePacket) {
  TracedRun run;
  run.pack(false);
  EXPECT_TRUE(run.disk.errors.empty());
  using Files = std::map<std::string, std::string>;
  EXPECT_EQ(run.files(CutKind::kept), (Files{{"hold/A.OUT", "pkt"}, {"msg/1.MSG", "SENTnt"}}));
  // The lost cut keeps only the durable view, which is the base: no packet, and the message
  // unmarked.
  EXPECT_EQ(run.files(CutKind::lost), (Files{{"msg/1.MSG", "unsent"}}));
  // The worst cut keeps the write into *.MSG and drops the packet's creation and rename, so the
  // mark survives without the packet.
  EXPECT_EQ(run.files(CutKind::worst), (Files{{"msg/1.MSG", "SENTnt"}}));
  TracedRun again;
  const OrderResult fresh = check_order(run.calls, &again.disk);
  EXPECT_EQ(fresh.destructive, 1);
  EXPECT_EQ(fresh.early, 1);
  EXPECT_NE(fresh.first.find("line 5: a write into /node/msg/1.MSG"), std::string::npos) << fresh.first;
}

TEST(PowerCut, AFileAndItsDirectorySyncedStayWhateverIsCut) {
  TracedRun run;
  run.pack(true);
  EXPECT_TRUE(run.disk.errors.empty());
  using Files = std::map<std::string, std::string>;
  EXPECT_EQ(run.files(CutKind::worst), (Files{{"hold/A.OUT", "pkt"}, {"msg/1.MSG", "SENTnt"}}));
  EXPECT_EQ(run.files(CutKind::lost), (Files{{"hold/A.OUT", "pkt"}, {"msg/1.MSG", "unsent"}}));
  TracedRun again;
  const OrderResult order = check_order(run.calls, &again.disk);
  EXPECT_EQ(order.destructive, 1);
  EXPECT_EQ(order.early, 0) << order.first;
}

TEST(PowerCut, TheOrderLeavesOutBusyFlagsAndTheFilesTheyAreLinkedFrom) {
  TracedRun run;
  run.call("1 openat(AT_FDCWD</node>, \"/node/hold/FLAGS.1.tmp\", O_WRONLY|O_CREAT|O_EXCL, 0644) = 6</node/hold/FLAGS.1.tmp>");
  run.call("1 write(6</node/hold/FLAGS.1.tmp>, \"1 Zarv\\n\", 7) = 7");
  run.call("1 link(\"/node/hold/FLAGS.1.tmp\", \"/node/hold/00010002.bsy\") = 0");
  run.pack(true);
  TracedRun again;
  const OrderResult order = check_order(run.calls, &again.disk);
  EXPECT_EQ(order.destructive, 1);
  EXPECT_EQ(order.early, 0) << order.first;
}

TEST(PowerCut, TheDataOfASyncedFileIsNotItsName) {
  TracedRun run;
  run.call("1 openat(AT_FDCWD</node>, \"/node/hold/B.OUT\", O_WRONLY|O_CREAT|O_TRUNC, 0644) = 3</node/hold/B.OUT>");
  run.call("1 write(3</node/hold/B.OUT>, \"one\", 3) = 3");
  run.call("1 fsync(3</node/hold/B.OUT>) = 0");
  // The bytes were synced but the name's creation in hold was not, so the lost cut has no B.OUT at
  // all.
  EXPECT_EQ(run.files(CutKind::lost).count("hold/B.OUT"), 0u);
  // The name alone (a random cut that keeps it) shows the synced bytes.
  for (unsigned seed = 1; seed < 20; ++seed) {
    const auto files = run.files(CutKind::random, seed);
    if (files.count("hold/B.OUT") != 0) {
      EXPECT_EQ(files.at("hold/B.OUT"), "one");
    }
  }
}

TEST(PowerCut, RandomCutsKeepEachFilesWritesInOrderAndSkipARenameOfNothing) {
  TracedRun run;
  run.call("1 openat(AT_FDCWD</node>, \"/node/hold/C.tmp\", O_WRONLY|O_CREAT|O_EXCL, 0644) = 3</node/hold/C.tmp>");
  run.call("1 write(3</node/hold/C.tmp>, \"a\", 1) = 1");
  run.call("1 write(3</node/hold/C.tmp>, \"b\", 1) = 1");
  run.call("1 renameat2(AT_FDCWD</node>, \"/node/hold/C.tmp\", AT_FDCWD</node>, \"/node/hold/C.OUT\", 0) = 0");
  EXPECT_TRUE(run.disk.errors.empty());
  std::set<std::string> seen;
  // For each seed, any name left holds a prefix of the two writes. Because the rename moves the
  // one name, the two names are never both present.
  for (unsigned seed = 1; seed < 64; ++seed) {
    const auto files = run.files(CutKind::random, seed);
    std::string state;
    for (const auto& [name, bytes] : files) state += name + "=" + bytes + " ";
    seen.insert(state);
    for (const auto& [name, bytes] : files) {
      if (name == "hold/C.OUT" || name == "hold/C.tmp") {
        EXPECT_TRUE(bytes == "" || bytes == "a" || bytes == "ab") << state;
      }
    }
    EXPECT_FALSE(files.count("hold/C.OUT") != 0 && files.count("hold/C.tmp") != 0) << state;
  }
  EXPECT_GE(seen.size(), 5u);  // none, C.tmp with 0, 1, 2 writes, C.OUT ...
  // The rename kept without the creation before it: it no longer applies.
  ASSERT_EQ(run.disk.pending.size(), 4u);
  Cut cut;
  // Only the creation is dropped: the rename finds no C.tmp and is skipped, and the kept writes
  // land on an inode with no name, so hold comes out empty.
  cut.keep = {false, true, true, true};
  const std::vector<Inode> view = cut_view(run.disk, cut);
  // The test relies on view[0] being the node's directory, since it is looked up by the name hold.
  EXPECT_TRUE(view[static_cast<std::size_t>(view[0].entries.at("hold"))].entries.empty());
}

TEST(PowerCut, AWriteOfAFileOpenedToAppendGoesAtItsEnd) {
  TracedRun run;
  // A write through an O_APPEND descriptor goes at the end whatever its position, so "unsent"
  // becomes "unsent!".
  run.call("1 openat(AT_FDCWD</node>, \"/node/msg/1.MSG\", O_WRONLY|O_APPEND) = 3</node/msg/1.MSG>");
  run.call("1 write(3</node/msg/1.MSG>, \"!\", 1) = 1");
  run.call("1 openat(AT_FDCWD</node>, \"/node/msg/1.MSG\", O_RDWR) = 4</node/msg/1.MSG>");
  // The read returns 3, which moves descriptor 4 from 0 to 3, so XY overwrites "en": "unsent!"
  // becomes "unsXYt!".
  run.call("1 read(0x4, 0x7ff0, 0x1000) = 0x3");
  run.call("1 write(4</node/msg/1.MSG>, \"XY\", 2) = 2");
  // Without this lseek, the writev would land at 5 and give "unsXYu!". With it, "u" overwrites the
  // "u" at 0 and nothing changes.
  run.call("1 lseek(4</node/msg/1.MSG>, 0, SEEK_SET) = 0");
  run.call("1 writev(4</node/msg/1.MSG>, [{iov_base=\"u\", iov_len=1}], 1) = 1");
  EXPECT_EQ(run.files(CutKind::kept).at("msg/1.MSG"), "unsXYt!");
}

}  // namespace
}  // namespace crash
