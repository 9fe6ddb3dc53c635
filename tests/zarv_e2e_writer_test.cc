// Zarv beside the host that writes messages: a message still being written is never packed
// in part, and one changed after it was read goes whole with the next run.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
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

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Writes a stored message as a slow host would: created exclusively, the header, then the
// text in pieces with pauses, then its NUL.
void write_slowly(const std::string& path, const Message& m, int pause) {
  // O_EXCL makes the open fail if the file already exists, so each message file is new. An ASSERT
  // that fails here returns from this helper only, not from the test that called it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  const std::string header = encode::stored_header(m);
  ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  // The text goes seven bytes at a time, with a pause before each piece. The 26-byte text "Message
  // 1 of a slow host.\r" goes as 7, 7, 7 and 5 bytes, so with the closing pause one message takes
  // five pauses.
  for (std::size_t at = 0; at < m.text.size(); at += 7) {
    pause_ms(pause);
    const std::string piece = m.text.substr(at, 7);
    ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
  }
  pause_ms(pause);
  // The single byte written is the terminating NUL of the empty literal, and it closes the stored
  // text.
  ASSERT_EQ(::write(fd, "", 1), 1);
  ::close(fd);
}

}  // namespace

TEST(ZarvWriter, MessagesWrittenSlowlyArePackedWholeExactlyOnce) {
  Node n;
  std::vector<Message> messages;
  // All four messages go to 200/2, so the expected result is one packet, 00c80002.OUT, that holds
  // them in order.
  for (int k = 1; k <= 4; ++k) messages.push_back(to(200, 2, "Message " + std::to_string(k) + " of a slow host.\r"));
  e2e::RunOptions options;
  options.cwd = n.dir.path;
  options.env = {"ZARV_QUIET_SECONDS=1"};
  bool writing = true;
  std::thread host([&] {
    for (std::size_t k = 0; k < messages.size(); ++k) {
      write_slowly(n.dir / ("net/" + std::to_string(k + 1) + ".MSG"), messages[k], 150);
    }
    writing = false;
  });
  int runs = 0;
  // Runs start back to back for as long as the host thread writes, so some of them meet a file
  // that is only partly written.
  while (writing) {
    const e2e::RunResult r = e2e::run("Zarv", {"-inode.prm", "-mnet", "-hout"}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ++runs;
  }
  host.join();
  // This run comes after the host has finished and packs whatever the earlier runs left unpacked.
  const e2e::RunResult last = e2e::run("Zarv", {"-inode.prm", "-mnet", "-hout"}, options);
  EXPECT_EQ(last.status, 0) << last.err;
  // More than one run while the host was writing shows that the runs did overlap it.
  EXPECT_GT(runs, 1);
  std::string packed;
  for (const Message& m : messages) packed += encode::packed_message(m);
  // Each message must appear whole and once, in order, before the end marker. A fragment or a
  // second copy would change the body.
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), packed + kEnd);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(encode::stored_attributes(n.msg(k)), encode::kSent) << k;
}

TEST(ZarvWriter, AMessageChangedAfterItWasReadGoesWholeWithTheNextRun) {
  const std::string strace = e2e::find_program("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  Node n;
  const Message first = to(200, 2, "to 200/2"), before = to(300, 3, "as it was"), after = to(300, 3, "as the host left it");
  n.message(1, first);
  n.message(2, before);
  e2e::RunOptions options;
  options.cwd = n.dir.path;
  // LeakSanitizer does not work under ptrace, so leak checking is off while strace traces Zarv.
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  // The run packs 300/3 first; it is held at the busy flag of 200/2 while the host rewrites 2.MSG.
  e2e::RunResult r;
  std::thread run([&] {
    // strace delays the entry of Zarv's second link call by 1,500,000 microseconds, which is 1.5
    // s. The -f option follows child processes, and -o /dev/null throws the trace away.
    r = e2e::run(strace, {"-f", "-o", "/dev/null", "-e", "inject=link:delay_enter=1500000:when=2",
                          e2e::program("Zarv"), "-inode.prm", "-mnet", "-hout"},
                 options);
  });
  // At 700 ms the run is still inside the 1.5 s hold, so the rewrite lands after 2.MSG was read
  // but before the run ends.
  pause_ms(700);
  n.message(2, after);
  run.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Net/2.MSG changed after it was read: it goes whole with the next run"), std::string::npos)
      << r.out;
  // The packet for 200/2 holds only the first message. The packet for 300/3 holds just the end
  // marker, so neither text of 2.MSG was packed.
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(first) + kEnd);
  EXPECT_EQ(encode::packet_body(n.out("012c0003.OUT")), kEnd);
  // 2.MSG keeps the host's new text and is not marked sent.
  EXPECT_EQ(n.msg(2), encode::stored_message(after));

  // A second run, this time without the delay, packs the rewritten text and marks 2.MSG sent.
  r = n.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(encode::packet_body(n.out("012c0003.OUT")), encode::packed_message(after) + kEnd);
  EXPECT_EQ(encode::stored_attributes(n.msg(2)), encode::kSent);
}
