// Zarv packing end to end: the scan, packets of each flavour, dates, marking and deleting.
#include <sys/stat.h>

#include <cstdio>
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
using zarv_e2e::num;

namespace {

Message to(int net, int node, int attributes = 0, std::string text = "Text of the message.\r") {
  Message m;
  m.dest = {net, node};
  m.attributes = attributes;
  m.text = std::move(text);
  return m;
}

Message sent(const Message& m) {
  Message s = m;
  s.attributes |= encode::kSent;
  return s;
}

}  // namespace

// Two messages to the same net and node share one packet, and the output shows the destination
// only at the first of them. The packet is named from the destination in hex: net 200 is 00c8 and
// node 2 is 0002, which gives 00c80002.OUT.
TEST(ZarvPacking, OneDestinationOnePacket) {
  Node n;
  // The second message has an empty text, so one packet holds a message with text and one without.
  const Message a = to(200, 2), b = to(200, 2, 0, "");
  n.message(3, a);
  n.message(5, b);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(zarv_e2e::errors(r), "");
  // Only the number of message 5 follows message 3, because it goes to the packet already open.
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(3) + " ... To:  200/2   " + num(5) + "\r\n");
  const std::string packet = n.out("00c80002.OUT");
  encode::PacketHeader h = encode::read_packet_header(packet);
  // The origin expected here, 100/1, comes from the node parameters that Node sets up.
  EXPECT_EQ(h.orig.net, 100);
  EXPECT_EQ(h.orig.node, 1);
  EXPECT_EQ(h.dest.net, 200);
  EXPECT_EQ(h.dest.node, 2);
  EXPECT_EQ(h.type, 2);
  EXPECT_EQ(h.product, 5);
  EXPECT_TRUE(h.rest_zero);
  EXPECT_EQ(encode::packet_body(packet), encode::packed_message(a) + encode::packed_message(b) + kEnd);
  // Both stored messages come back unchanged except for the Sent bit.
  EXPECT_EQ(n.msg(3), encode::stored_message(sent(a)));
  EXPECT_EQ(n.msg(5), encode::stored_message(sent(b)));
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{"00c80002.OUT"});
}

// Messages of one destination but of changing flavour go to the packet of each flavour in turn.
TEST(ZarvPacking, FlavourChangesSwitchPackets) {
  Node n;
  const Message c3 = to(200, 2, encode::kCrash), o5 = to(200, 2), c7 = to(200, 2, encode::kCrash);
  n.message(3, c3);
  n.message(5, o5);
  n.message(7, c7);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  // Message 7 returns to the crash packet that message 3 opened, so its line adds " (append)".
  // Message 5 goes to the normal .OUT packet and shows no flavour tag.
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(3) + " ... To:  200/2    (CRASH)" + num(5) +
                       " ... To:  200/2   " + num(7) + " ... To:  200/2    (CRASH) (append)" + "\r\n");
  EXPECT_EQ(encode::packet_body(n.out("00c80002.CUT")), encode::packed_message(c3) + encode::packed_message(c7) + kEnd);
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(o5) + kEnd);
}

// When crash and hold are both set, hold decides the packet. Only message 4, which is crash alone,
// goes to the .CUT packet.
TEST(ZarvPacking, CrashAndHoldTogetherGoToHold) {
  Node n;
  const Message a = to(200, 2, encode::kCrash | encode::kHold), b = to(200, 2, encode::kHold),
                c = to(200, 2, encode::kCrash | encode::kHold), d = to(200, 2, encode::kCrash);
  n.message(1, a);
  n.message(2, b);
  n.message(3, c);
  n.message(4, d);
  e2e::RunResult r = n.run();
  // Messages 2 and 3 go to the .HUT packet already open, so only their numbers are shown.
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(1) + " ... To:  200/2    (HOLD)" + num(2) + num(3) + num(4) +
                       " ... To:  200/2    (CRASH)" + "\r\n");
  EXPECT_EQ(encode::packet_body(n.out("00c80002.HUT")),
            encode::packed_message(a) + encode::packed_message(b) + encode::packed_message(c) + kEnd);
  EXPECT_EQ(encode::packet_body(n.out("00c80002.CUT")), encode::packed_message(d) + kEnd);
}

// A packet already in the out area is appended to, even when its name is in another case and has a
// lower-case extension. Its header, here filled with one repeated byte, is kept as it was.
TEST(ZarvPacking, AnExistingPacketIsContinued) {
  Node n;
  Message old = to(200, 2);
  old.text = "old";
  const std::string header = encode::filler_header('\x5a');
  scratch::write_file(n.dir / "out/00C80002.out", header + encode::packed_message(old) + kEnd);
  const Message m = to(200, 2);
  n.message(1, m);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(1) + " ... To:  200/2    (append)" + "\r\n");
  // No second file with the lower-case name Zarv builds is made beside the existing one.
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{"00C80002.out"});
  EXPECT_EQ(n.out("00C80002.out"), header + encode::packed_message(old) + encode::packed_message(m) + kEnd);

  // A packet whose last writer stopped part-way is continued after its last whole message.
  const Message next = to(200, 2);
  n.message(2, next);
  // The three bytes after the last whole message stand for a message cut off part-way. The second
  // run writes over them rather than after them.
  scratch::write_file(n.dir / "out/00C80002.out", header + encode::packed_message(old) + "\x02\x00\x01");
  r = n.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(n.out("00C80002.out"), header + encode::packed_message(old) + encode::packed_message(next) + kEnd);
}

// A numeric date is rewritten in the packet and in the stored message. Kill-sent, in-transit and
// return-receipt messages are deleted once packed.
TEST(ZarvPacking, DeletedOrMarkedSentWithTheDateConverted) {
  Node n;
  Message numeric = to(200, 2);
  // With numeric_date set, this date is converted: "3-15-88 14:05:09" becomes "15 Mar 88
  // 14:05:09", with two spaces before the time.
  numeric.date = "3-15-88 14:05:09";
  numeric.numeric_date = true;
  Message kept = numeric;
  // The packed and stored copies that are expected differ from this message only in the date and,
  // for the stored one, the Sent bit.
  kept.attributes = 0x0001 | encode::kOrphan | encode::kLocal | encode::kBit10;  // Private stays
  Message converted = kept;
  converted.date = "15 Mar 88  14:05:09";
  converted.numeric_date = false;
  n.message(1, kept);
  n.message(2, to(200, 2, encode::kKillSent));
  n.message(3, to(200, 2, encode::kInTransit));
  n.message(4, to(200, 2, encode::kIsReturnReceipt));
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(zarv_e2e::errors(r), "");
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")),
            encode::packed_message(converted) + encode::packed_message(to(200, 2, encode::kKillSent)) +
                encode::packed_message(to(200, 2, encode::kInTransit)) +
                encode::packed_message(to(200, 2, encode::kIsReturnReceipt)) + kEnd);
  // Only message 1 stays in the message area. Messages 2, 3 and 4 were removed after they went
  // into the packet.
  EXPECT_EQ(scratch::list_dir(n.dir / "net"), std::vector<std::string>{"1.MSG"});
  EXPECT_EQ(n.msg(1), encode::stored_message(sent(converted)));

  // A second run finds nothing left to pack.
  r = n.run();
  // Message 1 is now marked Sent and the others are gone, so the scan reports no message.
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n");
}

// Only the exact numeric form with seconds and a two-digit year is converted. Other forms go into
// the packet as they are stored.
TEST(ZarvPacking, DatesLeftAsStored) {
  Node n;
  Message numeric = to(200, 2);
  numeric.date = "3-15-88 14:05:09";
  numeric.numeric_date = true;
  Message short_date = numeric;
  // Without seconds the date is not in the form that is converted.
  short_date.date = "3-15-88 14:05";
  Message wide = numeric;
  // A four-digit year is not in the form that is converted either.
  wide.date = "3-15-1988 14:05:09";
  n.message(1, short_date);
  n.message(2, wide);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")),
            encode::packed_message(short_date) + encode::packed_message(wide) + kEnd);
  EXPECT_EQ(n.msg(1), encode::stored_message(sent(short_date)));
  EXPECT_EQ(n.msg(2), encode::stored_message(sent(wide)));

  // With -d a date in the numeric form goes as stored.
  n.message(3, numeric);
  // Message 3 is the only unsent one, and the run with -d appends it to the .OUT packet left by
  // the first run.
  r = n.run({"-d"});
  // The heading is built for a run with -d, because the run's options appear in it.
  EXPECT_EQ(r.out, n.head(true, false) + "\r\nScanning...\r\n" + num(3) + " ... To:  200/2    (append)\r\n");
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(short_date) +
                                                          encode::packed_message(wide) +
                                                          encode::packed_message(numeric) + kEnd);
  EXPECT_EQ(n.msg(3), encode::stored_message(sent(numeric)));
}

// Fields that fill their whole length have no NUL ending them, and a stored message may have a
// header and no text at all.
TEST(ZarvPacking, FieldsWithoutTheirNulAndMessagesWithoutText) {
  Node n;
  Message full = to(200, 2);
  // Thirty-six characters fill the from and to fields, 72 fill the subject and 20 fill the date,
  // so none has room for a NUL.
  full.from = std::string(36, 'F');
  full.to = std::string(36, 'T');
  full.subject = std::string(72, 'S');
  full.date = std::string(20, 'D');
  n.message(1, full);
  const Message bare = to(200, 2);
  // Message 2 is written as a header alone, with no text bytes after it.
  scratch::write_file(n.dir / "net/2.MSG", encode::stored_header(bare));
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  Message bare_packed = bare;
  // In the packet the missing text becomes an empty text.
  bare_packed.text = "";
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")),
            encode::packed_message(full) + encode::packed_message(bare_packed) + kEnd);
  // Marking it Sent rewrites only the header, and the file stays header-sized.
  EXPECT_EQ(n.msg(2), encode::stored_header(sent(bare)));
}

TEST(ZarvPacking, NumbersThatNameOtherFiles) {
  Node n;
  // The file name 0012.MSG gives the number 12. The run then opens Net/12.MSG, which does not
  // exist, so it reports the failure and ends with status 2.
  scratch::write_file(n.dir / "net/0012.MSG", encode::stored_message(to(200, 2)));
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(12) + "\r\nCan't open " + "\r\n");
  EXPECT_EQ(zarv_e2e::errors(r), "Net/12.MSG: No such file or directory\n");
  // No packet is created, because no message was read.
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{});

  // 12.MSG and 012.MSG put 12 in the list twice: the second time it is found Sent.
  Node twice;
  twice.message(12, to(200, 2));
  scratch::write_file(twice.dir / "net/012.MSG", encode::stored_message(to(200, 2)));
  r = twice.run();
  // The second 12 shows only its number: 12.MSG is already Sent by then, so nothing is packed
  // twice.
  EXPECT_EQ(r.out, twice.head() + "\r\nScanning...\r\n" + num(12) + " ... To:  200/2   " + num(12) + "\r\n");
  EXPECT_EQ(encode::packet_body(twice.out("00c80002.OUT")), encode::packed_message(to(200, 2)) + kEnd);
  // 012.MSG is never opened, so it stays without the Sent bit.
  EXPECT_EQ(scratch::read_file(twice.dir / "net/012.MSG"), encode::stored_message(to(200, 2)));

  // ... or, when it was deleted, not found at all.
  Node gone;
  // Here message 12 is kill-sent, so it is deleted after the first pass, and the second look-up of
  // 12 fails to open it.
  gone.message(12, to(200, 2, encode::kKillSent));
  scratch::write_file(gone.dir / "net/012.MSG", encode::stored_message(to(200, 2)));
  r = gone.run();
  EXPECT_EQ(r.out, gone.head() + "\r\nScanning...\r\n" + num(12) + " ... To:  200/2   " + num(12) +
                       "\r\nCan't open " + "\r\n");
  EXPECT_EQ(zarv_e2e::errors(r), "Net/12.MSG: No such file or directory\n");
}

TEST(ZarvPacking, AReadOnlyMessageIsReportedAndTheOthersPacked) {
  Node n;
  for (int k : {3, 4, 5}) {
    n.message(k, to(200, 2));
    // Only message 4 is made read-only. That mode stops only a writer without privileges, so the
    // run below is unprivileged.
    chmod((n.dir / ("net/" + std::to_string(k) + ".MSG")).c_str(), k == 4 ? 0444 : 0666);
  }
  e2e::RunResult r = n.run({}, true);
  EXPECT_EQ(r.status, 2);
  // The failure on message 4 is shown in line, and the scan goes on to message 5.
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(3) + " ... To:  200/2   " + num(4) + "\r\nCan't open " +
                       num(5) + "\r\n");
  EXPECT_EQ(zarv_e2e::errors(r), "Net/4.MSG: Permission denied\n");
  // Message 4 is left exactly as written: it was neither packed nor marked.
  EXPECT_EQ(n.msg(4), encode::stored_message(to(200, 2)));
  EXPECT_EQ(encode::stored_attributes(n.msg(5)), encode::kSent);
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")),
            encode::packed_message(to(200, 2)) + encode::packed_message(to(200, 2)) + kEnd);
}

// A holding directory that does not exist makes the packet impossible to create. The run stops
// with status 1 and leaves message 1 unmarked.
TEST(ZarvPacking, APacketThatCannotBeCreatedEndsTheRun) {
  Node n;
  n.message(1, to(200, 2));
  e2e::RunOptions options;
  options.cwd = n.dir.path;
  e2e::RunResult r = e2e::run("Zarv", {"-inode.prm", "-mnet", "-hmissing"}, options);
  EXPECT_EQ(r.status, 1);
  const std::string tail = "\r\nScanning...\r\n" + num(1) + " ... To:  200/2   \r\nCan't create OUT file\r\n";
  // The settings echo shows the names with a capital first letter and a trailing slash, as in
  // "Missing/".
  EXPECT_EQ(r.out, zarv_e2e::kBanner + zarv_e2e::settings_text({"Node.Prm", "Net/", "Missing/", ""}) + tail);
  EXPECT_EQ(zarv_e2e::errors(r), "Missing/00c80002.OUT: No such file or directory\n");
  EXPECT_EQ(n.msg(1), encode::stored_message(to(200, 2)));

  // A packet that is there but cannot be written is reported with the reason it could not be
  // opened; it is never created over.
  Node locked;
  locked.message(1, to(200, 2));
  chmod((locked.dir / "net/1.MSG").c_str(), 0666);
  // This packet holds a header and the end marker and no message.
  const std::string empty_packet = encode::packet(encode::filler_header('\x5a'));
  scratch::write_file(locked.dir / "out/00c80002.OUT", empty_packet);
  // The existing packet is made read-only, so opening it for writing fails.
  chmod((locked.dir / "out/00c80002.OUT").c_str(), 0444);
  r = locked.run({}, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, locked.head() + tail);
  EXPECT_EQ(zarv_e2e::errors(r), "Out/00c80002.OUT: Permission denied\n");
  // The read-only packet keeps its bytes, and message 1 stays unmarked.
  EXPECT_EQ(locked.out("00c80002.OUT"), empty_packet);
  EXPECT_EQ(locked.msg(1), encode::stored_message(to(200, 2)));
}

namespace {

// Zarv run in the node's directory with at most `files` open descriptors.
e2e::RunResult run_limited(const Node& n, int files) {
  e2e::RunOptions options;
  options.cwd = n.dir.path;
  // The shell lowers the descriptor limit, then execs Zarv, passed as "$0", which is the first
  // argument after the script. Zarv then runs under that limit in the same process.
  return e2e::run("/bin/sh", {"-c", "ulimit -n " + std::to_string(files) + " && exec \"$0\" -inode.prm -mnet -hout",
                              e2e::program("Zarv")},
                  options);
}

}  // namespace

// With 450 messages and at most 256 descriptors, the run cannot hold a file open for every message
// at once. Packets and output must still match a run that took the messages one by one.
TEST(ZarvPacking, ManyMessagesOfOneDestinationGoInSeveralBatchesWithFewDescriptors) {
  // Normal, crash, hold and kill-sent messages in turn: each packet gets its own in number
  // order, and the console tells every change of packet as when they were packed one by one.
  Node n;
  constexpr int kCount = 450;
  // The kind depends on k mod 4: remainder 1 is crash, 2 is hold, 3 is kill-sent and 0 is normal.
  const int kinds[] = {0, encode::kCrash, encode::kHold, encode::kKillSent};
  std::string normal, crash, hold;
  std::string shown = n.head() + "\r\nScanning...\r\n";
  char flavour = 0;
  std::string used;
  for (int k = 1; k <= kCount; ++k) {
    Message m = to(200, 2, kinds[k % 4], "Message " + std::to_string(k) + "\r");
    n.message(k, m);
    // Kill-sent is neither crash nor hold, so those messages go to the normal .OUT packet like the
    // kind-0 ones.
    const char f = m.attributes == encode::kCrash ? 'C' : m.attributes == encode::kHold ? 'H' : 'O';
    (f == 'C' ? crash : f == 'H' ? hold : normal) += encode::packed_message(m);
    shown += num(k);
    // A heading is shown only when the flavour differs from the message before. Messages 3 and 4
    // are both 'O', so message 4 shows its number alone.
    if (f != flavour) {
      shown += std::string(" ... To:  200/2   ") + (f == 'C' ? " (CRASH)" : f == 'H' ? " (HOLD)" : "") +
               (used.find(f) != std::string::npos ? " (append)" : "");
      flavour = f;
      used += f;
    }
  }
  shown += "\r\n";
  e2e::RunResult r = run_limited(n, 256);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(zarv_e2e::errors(r), "");
  EXPECT_EQ(r.out, shown);
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), normal + kEnd);
  EXPECT_EQ(encode::packet_body(n.out("00c80002.CUT")), crash + kEnd);
  EXPECT_EQ(encode::packet_body(n.out("00c80002.HUT")), hold + kEnd);
  for (int k = 1; k <= kCount; ++k) {
    // Kill-sent messages are deleted after packing. Every other message keeps its flavour bits and
    // gains Sent.
    if (kinds[k % 4] == encode::kKillSent) {
      EXPECT_FALSE(scratch::file_exists(n.dir / ("net/" + std::to_string(k) + ".MSG"))) << k;
    } else {
      EXPECT_EQ(encode::stored_attributes(n.msg(k)), kinds[k % 4] | encode::kSent) << k;
    }
  }
}

TEST(ZarvPacking, MessagesOfEverySize) {
  // Short texts, texts longer than the scan reads, one too long to hold in memory, and one
  // without its NUL.
  Node n;
  // Texts of 100 KiB and 1.5 MiB sit between short ones, so a large message must not disturb the
  // ones that follow it.
  const std::vector<std::string> texts = {"short", std::string(100 * 1024, 'b'), "short again",
                                          std::string(1536 * 1024, 'l'), "last"};
  std::string expected;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const Message m = to(200, 2, 0, texts[k]);
    n.message(static_cast<int>(k + 1), m);
    expected += encode::packed_message(m);
  }
  Message bare = to(200, 2, 0, std::string(70 * 1024, 'n'));
  // Message 6 is written by hand as its header and text with no NUL after them.
  scratch::write_file(n.dir / "net/6.MSG", encode::stored_header(bare) + bare.text);
  expected += encode::packed_message(bare);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), expected + kEnd);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(encode::stored_attributes(n.msg(k)), encode::kSent) << k;
  // Marking message 6 Sent leaves its size unchanged, so no NUL or other byte is added to the
  // file.
  EXPECT_EQ(n.msg(6).size(), encode::stored_header(bare).size() + bare.text.size());
}

TEST(ZarvPacking, AMessageWhoseMarkCannotBeWrittenIsMarkedByTheNextRun) {
  const std::string strace = e2e::find_program("strace");
  // The test needs strace to make one write fail, so it is skipped where strace is absent.
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  Node n;
  const Message m1 = to(200, 2, 0, "one"), m2 = to(200, 2, 0, "two"), m3 = to(200, 2, 0, "three");
  n.message(1, m1);
  n.message(2, m2);
  n.message(3, m3);
  // The packet is written with gathered writes; the run's first two-byte writes are the
  // marks, and the second of them fails.
  e2e::RunOptions options;
  options.cwd = n.dir.path;
  // A sanitizer build's leak check cannot run under the tracer.
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  // strace follows child processes, discards its own trace and makes the second pwrite64 fail with
  // EIO. By the comment above, that write is the mark of message 2.
  e2e::RunResult r = e2e::run(strace, {"-f", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                                       "inject=pwrite64:error=EIO:when=2", e2e::program("Zarv"), "-inode.prm",
                                       "-mnet", "-hout"},
                              options);
  // A failed mark gives status 2, but the packet is still completed.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(zarv_e2e::errors(r), "\n\rError marking Net/2.MSG sent: Input/output error\n");
  // The message is in the packet, and the packing record says its mark is still to be written.
  const std::string packed = encode::packed_message(m1) + encode::packed_message(m2) + encode::packed_message(m3) + kEnd;
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), packed);
  // Message 2 is in the packet but still has no Sent bit. Messages 1 and 3 are marked.
  EXPECT_EQ(n.msg(2), encode::stored_message(m2));
  EXPECT_EQ(encode::stored_attributes(n.msg(1)), encode::kSent);
  EXPECT_EQ(encode::stored_attributes(n.msg(3)), encode::kSent);
  // PACKING.commit remains in the out area beside the packet. It is the record that tells the next
  // run which mark is still owed.
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), (std::vector<std::string>{"00c80002.OUT", "PACKING.commit"}));

  // The next run writes the mark instead of packing the message again.
  r = n.run();
  EXPECT_EQ(r.status, 0) << r.err;
  // The packet is byte for byte the same, so message 2 was not packed a second time.
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), packed);
  EXPECT_EQ(encode::stored_attributes(n.msg(2)), encode::kSent);
  // Once the owed mark is written, the record is removed.
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{"00c80002.OUT"});
}
