// Zarv's commit of packing end to end: a run stopped at each step of the commit, and the next
// run that finishes it; every message goes out exactly once.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

using encode::kEnd;
using encode::Message;
using zarv_e2e::Node;
using zarv_e2e::to;

TEST(ZarvCommit, ARunStoppedAtEachStepOfTheCommitIsFinishedByTheNext) {
  const std::string strace = e2e::find_program("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const Message new_node = to(200, 2, "to a new packet"), old_node = to(300, 3, "to an existing packet");
  const std::string existing = encode::packet(encode::filler_header('e'), {encode::packed_message(to(300, 3, "old"))});
  // The calls the run is killed before (the tracer counts them per system call): the first
  // of each kind of step of the commit.
  const struct {
    const char* step;
    const char* inject;
    bool record_left;  // the packing record is there after the stop
  } cases[] = {
      {"the first sync", "syncfs:signal=KILL:when=1", false},
      {"the record put in place", "rename:signal=KILL:when=1", false},
      {"a new packet put in place", "renameat2:signal=KILL:when=1", true},
      {"an existing packet replaced", "rename:signal=KILL:when=2", true},
      // The first two-byte write goes over the existing packet's end marker in its copy.
      {"the first mark", "pwrite64:signal=KILL:when=2", true},
      {"the second mark", "pwrite64:signal=KILL:when=3", true},
      {"the last sync", "syncfs:signal=KILL:when=2", true},
  };
  for (const auto& c : cases) {
    Node n;
    n.message(1, new_node);
    n.message(2, old_node);
    scratch::write_file(n.dir / "out/012c0003.OUT", existing);
    e2e::RunOptions options;
    options.cwd = n.dir.path;
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    e2e::RunResult r = e2e::run(strace, {"-f", "-o", "/dev/null", "-e", std::string("inject=") + c.inject,
                                         e2e::program("Zarv"), "-inode.prm", "-mnet", "-hout"},
                                options);
    EXPECT_NE(r.status, 0) << c.step;
    EXPECT_EQ(scratch::file_exists(n.dir / "out/PACKING.commit"), c.record_left) << c.step;
    // Until the next run the mailer keeps away: the flags of the packed nodes stay.
    EXPECT_TRUE(scratch::file_exists(n.dir / "out/00c80002.bsy")) << c.step;

    r = n.run();
    EXPECT_EQ(r.status, 0) << c.step << r.err;
    EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(new_node) + kEnd) << c.step;
    EXPECT_EQ(encode::packet_body(n.out("012c0003.OUT")),
              encode::packed_message(to(300, 3, "old")) + encode::packed_message(old_node) + kEnd)
        << c.step;
    EXPECT_EQ(encode::stored_attributes(n.msg(1)), encode::kSent) << c.step;
    EXPECT_EQ(encode::stored_attributes(n.msg(2)), encode::kSent) << c.step;
    EXPECT_EQ(scratch::list_dir(n.dir / "out"), (std::vector<std::string>{"00c80002.OUT", "012c0003.OUT"})) << c.step;
  }
}

TEST(ZarvCommit, ARecordCutShortIsDroppedAndTheMessagesArePackedOnce) {
  Node n;
  const Message m = to(200, 2, "text");
  n.message(1, m);
  // A record that a stopped run did not finish writing, and that run's temporary.
  scratch::write_file(n.dir / "out/PACKING.commit", "P\tout/00c80002.OUT.99999.tmp\tout/00c80002.OUT\t1\nM\tne");
  scratch::write_file(n.dir / "out/00c80002.OUT.99999.tmp", "partial");
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(m) + kEnd);
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{"00c80002.OUT"});
}
