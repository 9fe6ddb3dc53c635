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

TEST(ZarvPacking, OneDestinationOnePacket) {
  Node n;
  const Message a = to(200, 2), b = to(200, 2, 0, "");
  n.message(3, a);
  n.message(5, b);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(3) + " ... To:  200/2   " + num(5) + "\r\n");
  const std::string packet = n.out("00c80002.OUT");
  encode::PacketHeader h = encode::read_packet_header(packet);
  EXPECT_EQ(h.orig.net, 100);
  EXPECT_EQ(h.orig.node, 1);
  EXPECT_EQ(h.dest.net, 200);
  EXPECT_EQ(h.dest.node, 2);
  EXPECT_EQ(h.type, 2);
  EXPECT_EQ(h.product, 5);
  EXPECT_TRUE(h.rest_zero);
  EXPECT_EQ(encode::packet_body(packet), encode::packed_message(a) + encode::packed_message(b) + kEnd);
  EXPECT_EQ(n.msg(3), encode::stored_message(sent(a)));
  EXPECT_EQ(n.msg(5), encode::stored_message(sent(b)));
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{"00c80002.OUT"});
}

TEST(ZarvPacking, FlavourChangesSwitchPackets) {
  Node n;
  const Message c3 = to(200, 2, encode::kCrash), o5 = to(200, 2), c7 = to(200, 2, encode::kCrash);
  n.message(3, c3);
  n.message(5, o5);
  n.message(7, c7);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(3) + " ... To:  200/2    (CRASH)" + num(5) +
                       " ... To:  200/2   " + num(7) + " ... To:  200/2    (CRASH) (append)" + "\r\n");
  EXPECT_EQ(encode::packet_body(n.out("00c80002.CUT")), encode::packed_message(c3) + encode::packed_message(c7) + kEnd);
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(o5) + kEnd);
}

TEST(ZarvPacking, CrashAndHoldTogetherGoToHold) {
  Node n;
  const Message a = to(200, 2, encode::kCrash | encode::kHold), b = to(200, 2, encode::kHold),
                c = to(200, 2, encode::kCrash | encode::kHold), d = to(200, 2, encode::kCrash);
  n.message(1, a);
  n.message(2, b);
  n.message(3, c);
  n.message(4, d);
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(1) + " ... To:  200/2    (HOLD)" + num(2) + num(3) + num(4) +
                       " ... To:  200/2    (CRASH)" + "\r\n");
  EXPECT_EQ(encode::packet_body(n.out("00c80002.HUT")),
            encode::packed_message(a) + encode::packed_message(b) + encode::packed_message(c) + kEnd);
  EXPECT_EQ(encode::packet_body(n.out("00c80002.CUT")), encode::packed_message(d) + kEnd);
}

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
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{"00C80002.out"});
  EXPECT_EQ(n.out("00C80002.out"), header + encode::packed_message(old) + encode::packed_message(m) + kEnd);

  // A packet whose last writer stopped part-way is continued after its last whole message.
  const Message next = to(200, 2);
  n.message(2, next);
  scratch::write_file(n.dir / "out/00C80002.out", header + encode::packed_message(old) + "\x02\x00\x01");
  r = n.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(n.out("00C80002.out"), header + encode::packed_message(old) + encode::packed_message(next) + kEnd);
}

TEST(ZarvPacking, DeletedOrMarkedSentWithTheDateConverted) {
  Node n;
  Message numeric = to(200, 2);
  numeric.date = "3-15-88 14:05:09";
  numeric.numeric_date = true;
  Message kept = numeric;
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
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")),
            encode::packed_message(converted) + encode::packed_message(to(200, 2, encode::kKillSent)) +
                encode::packed_message(to(200, 2, encode::kInTransit)) +
                encode::packed_message(to(200, 2, encode::kIsReturnReceipt)) + kEnd);
  EXPECT_EQ(scratch::list_dir(n.dir / "net"), std::vector<std::string>{"1.MSG"});
  EXPECT_EQ(n.msg(1), encode::stored_message(sent(converted)));

  // A second run finds nothing left to pack.
  r = n.run();
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n");
}

TEST(ZarvPacking, DatesLeftAsStored) {
  Node n;
  Message numeric = to(200, 2);
  numeric.date = "3-15-88 14:05:09";
  numeric.numeric_date = true;
  Message short_date = numeric;
  short_date.date = "3-15-88 14:05";
  Message wide = numeric;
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
  r = n.run({"-d"});
  EXPECT_EQ(r.out, n.head(true, false) + "\r\nScanning...\r\n" + num(3) + " ... To:  200/2    (append)\r\n");
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(short_date) +
                                                          encode::packed_message(wide) +
                                                          encode::packed_message(numeric) + kEnd);
  EXPECT_EQ(n.msg(3), encode::stored_message(sent(numeric)));
}

TEST(ZarvPacking, FieldsWithoutTheirNulAndMessagesWithoutText) {
  Node n;
  Message full = to(200, 2);
  full.from = std::string(36, 'F');
  full.to = std::string(36, 'T');
  full.subject = std::string(72, 'S');
  full.date = std::string(20, 'D');
  n.message(1, full);
  const Message bare = to(200, 2);
  scratch::write_file(n.dir / "net/2.MSG", encode::stored_header(bare));
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  Message bare_packed = bare;
  bare_packed.text = "";
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")),
            encode::packed_message(full) + encode::packed_message(bare_packed) + kEnd);
  EXPECT_EQ(n.msg(2), encode::stored_header(sent(bare)));
}

TEST(ZarvPacking, NumbersThatNameOtherFiles) {
  Node n;
  scratch::write_file(n.dir / "net/0012.MSG", encode::stored_message(to(200, 2)));
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(12) + "\r\nCan't open " + "\r\n");
  EXPECT_EQ(r.err, "Net/12.MSG: No such file or directory\n");
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{});

  // 12.MSG and 012.MSG put 12 in the list twice: the second time it is found Sent.
  Node twice;
  twice.message(12, to(200, 2));
  scratch::write_file(twice.dir / "net/012.MSG", encode::stored_message(to(200, 2)));
  r = twice.run();
  EXPECT_EQ(r.out, twice.head() + "\r\nScanning...\r\n" + num(12) + " ... To:  200/2   " + num(12) + "\r\n");
  EXPECT_EQ(encode::packet_body(twice.out("00c80002.OUT")), encode::packed_message(to(200, 2)) + kEnd);
  EXPECT_EQ(scratch::read_file(twice.dir / "net/012.MSG"), encode::stored_message(to(200, 2)));

  // ... or, when it was deleted, not found at all.
  Node gone;
  gone.message(12, to(200, 2, encode::kKillSent));
  scratch::write_file(gone.dir / "net/012.MSG", encode::stored_message(to(200, 2)));
  r = gone.run();
  EXPECT_EQ(r.out, gone.head() + "\r\nScanning...\r\n" + num(12) + " ... To:  200/2   " + num(12) +
                       "\r\nCan't open " + "\r\n");
  EXPECT_EQ(r.err, "Net/12.MSG: No such file or directory\n");
}

TEST(ZarvPacking, AReadOnlyMessageIsReportedAndTheOthersPacked) {
  Node n;
  for (int k : {3, 4, 5}) {
    n.message(k, to(200, 2));
    chmod((n.dir / ("net/" + std::to_string(k) + ".MSG")).c_str(), k == 4 ? 0444 : 0666);
  }
  e2e::RunResult r = n.run({}, true);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(3) + " ... To:  200/2   " + num(4) + "\r\nCan't open " +
                       num(5) + "\r\n");
  EXPECT_EQ(r.err, "Net/4.MSG: Permission denied\n");
  EXPECT_EQ(n.msg(4), encode::stored_message(to(200, 2)));
  EXPECT_EQ(encode::stored_attributes(n.msg(5)), encode::kSent);
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")),
            encode::packed_message(to(200, 2)) + encode::packed_message(to(200, 2)) + kEnd);
}

TEST(ZarvPacking, APacketThatCannotBeCreatedEndsTheRun) {
  Node n;
  n.message(1, to(200, 2));
  e2e::RunOptions options;
  options.cwd = n.dir.path;
  e2e::RunResult r = e2e::run("Zarv", {"-inode.prm", "-mnet", "-hmissing"}, options);
  EXPECT_EQ(r.status, 1);
  const std::string tail = "\r\nScanning...\r\n" + num(1) + " ... To:  200/2   \r\nCan't create OUT file\r\n";
  EXPECT_EQ(r.out, zarv_e2e::kBanner + zarv_e2e::settings_text({"Node.Prm", "Net/", "Missing/", ""}) + tail);
  EXPECT_EQ(r.err, "Missing/00c80002.OUT: No such file or directory\n");
  EXPECT_EQ(n.msg(1), encode::stored_message(to(200, 2)));

  // A packet that is there but cannot be written is reported with the reason it could not be
  // opened; it is never created over.
  Node locked;
  locked.message(1, to(200, 2));
  chmod((locked.dir / "net/1.MSG").c_str(), 0666);
  const std::string empty_packet = encode::packet(encode::filler_header('\x5a'));
  scratch::write_file(locked.dir / "out/00c80002.OUT", empty_packet);
  chmod((locked.dir / "out/00c80002.OUT").c_str(), 0444);
  r = locked.run({}, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, locked.head() + tail);
  EXPECT_EQ(r.err, "Out/00c80002.OUT: Permission denied\n");
  EXPECT_EQ(locked.out("00c80002.OUT"), empty_packet);
  EXPECT_EQ(locked.msg(1), encode::stored_message(to(200, 2)));
}
