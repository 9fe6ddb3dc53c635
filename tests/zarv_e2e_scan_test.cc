// Zarv's message scan end to end: which stored messages leave, and the order of the work list.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

using encode::Message;
using zarv_e2e::Node;
using zarv_e2e::num;

namespace {

// Builds a message to net/node with the given attribute bits; origin, text and the other fields
// keep Message's defaults.
Message to(int net, int node, int attributes = 0) {
  Message m;
  m.dest = {net, node};
  m.attributes = attributes;
  return m;
}

}  // namespace

TEST(ZarvScan, NewestDestinationFirstNumbersAscending) {
  Node n;
  // The directory gives 10.MSG, 11.MSG, 9.MSG in that order.
  n.message(10, to(1, 2));
  n.message(11, to(3, 4));
  n.message(9, to(1, 2));
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  // The work list groups messages by destination. 3/4 comes first because its message 11 is the
  // highest number. The 1/2 group then gives 9 on its line and 10 after it, in ascending order
  // whatever the directory order was.
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + num(11) + " ... To:    3/4   \r\n" + num(9) +
                       " ... To:    1/2   " + num(10) + "\r\n");
  // Both 1/2 messages go into one packet. It is named by the destination's net and node as four
  // hex digits each, 0001 and 0002.
  EXPECT_EQ(encode::packet_body(n.out("00010002.OUT")),
            encode::packed_message(to(1, 2)) + encode::packed_message(to(1, 2)) + encode::kEnd);
}

TEST(ZarvScan, SelectsOnlyOutboundMessages) {
  // The own addresses are 100/1 and 100/2; each message below checks one reason for a message to
  // stay or leave.
  Node n({{100, 1}, {100, 2}});
  Message foreign = to(200, 2);
  foreign.orig = {300, 3};
  n.message(1, to(0, 5));              // net 0: a local message
  n.message(2, to(200, 2, encode::kSent));
  n.message(3, to(100, 1));            // to an own address
  n.message(4, to(100, 2));            // to the second own address
  n.message(5, to(-1, 3));             // net -1 goes like any other
  n.message(8, foreign);               // written elsewhere, forwarded without -n
  // 7.MSG is cut short so it cannot be read. The files after it are named by a word, zero, a
  // negative number or a number too large for 16 bits, so none of their messages to 200/2 is
  // packed.
  scratch::write_file(n.dir / "net/7.MSG", encode::stored_message(to(200, 2)).substr(0, 189));
  scratch::write_file(n.dir / "net/README.MSG", encode::stored_message(to(200, 2)));
  scratch::write_file(n.dir / "net/0.MSG", encode::stored_message(to(200, 2)));
  scratch::write_file(n.dir / "net/-5.MSG", encode::stored_message(to(200, 2)));
  scratch::write_file(n.dir / "net/70000.MSG", encode::stored_message(to(200, 2)));  // no 16-bit number
  // 4464 is 70000 less 65536; this file holds a local message, so nothing from either file may
  // leave.
  scratch::write_file(n.dir / "net/4464.MSG", encode::stored_message(to(0, 1)));
  const std::vector<std::string> before = scratch::list_dir(n.dir / "net");

  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 2);  // a message that cannot be read is left undone
  EXPECT_EQ(zarv_e2e::errors(r), "");
  // Newest first, so 8 comes before 5; the unreadable file is reported in the output in scan
  // order.
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n" + "Can't read Net/7.MSG\r\n" + num(8) + " ... To:  200/2   \r\n" +
                       num(5) + " ... To:   -1/3   \r\n");
  // Net -1 becomes ffff in the packet name, the 16-bit form of -1, just as 200 becomes 00c8.
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), (std::vector<std::string>{"00c80002.OUT", "ffff0003.OUT"}));
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(foreign) + encode::kEnd);
  // Scanning deletes, renames and creates nothing in the message directory.
  EXPECT_EQ(scratch::list_dir(n.dir / "net"), before);
  // Messages that stay are not marked sent, and the unreadable and unnumbered files keep their
  // bytes.
  for (int k : {1, 3, 4}) EXPECT_EQ(encode::stored_attributes(n.msg(k)), 0) << k;
  EXPECT_EQ(n.msg(7), encode::stored_message(to(200, 2)).substr(0, 189));
  EXPECT_EQ(scratch::read_file(n.dir / "net/70000.MSG"), encode::stored_message(to(200, 2)));
  EXPECT_EQ(n.msg(4464), encode::stored_message(to(0, 1)));
}

TEST(ZarvScan, WithoutForwardingOnlyOwnMessagesLeave) {
  Node n({{100, 1}, {100, 2}});
  Message foreign = to(200, 2), second = to(200, 2);
  foreign.orig = {300, 3};
  second.orig = {100, 2};
  n.message(1, foreign);
  n.message(2, second);
  // With -n a message leaves only if its origin is an own address: the one from 300/3 stays byte
  // for byte, the one from 100/2 is packed.
  e2e::RunResult r = n.run({"-n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, n.head(false) + "\r\nScanning...\r\n" + num(2) + " ... To:  200/2   \r\n");
  EXPECT_EQ(n.msg(1), encode::stored_message(foreign));
  EXPECT_EQ(encode::packet_body(n.out("00c80002.OUT")), encode::packed_message(second) + encode::kEnd);
}

TEST(ZarvScan, MessagesButNoneOutbound) {
  Node n;
  n.message(1, to(0, 5));
  e2e::RunResult r = n.run();
  EXPECT_EQ(r.status, 0);
  // With nothing to pack the output stops after the scan heading and no packet is made.
  EXPECT_EQ(r.out, n.head() + "\r\nScanning...\r\n");
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{});
}

TEST(ZarvScan, OwnAddressTableOfTheParameterFile) {
  std::vector<encode::Address> fifteen;
  for (int k = 0; k < 15; ++k) fifteen.push_back({100 + k, k});
  struct Case {
    std::string what;
    std::vector<encode::Address> own;
    encode::Address kept, packed;  // a message to kept stays, one to packed leaves
    encode::Address origin;        // of the packets made
  };
  // An entry with net 0 ends the own table, so 300/3 after the gap is not own while the fifteenth
  // entry, 114/14, still is. A negative net in the first entry leaves no own address, and 0/1
  // stays only because net 0 is local. In every case the first entry is the packets' origin.
  const Case cases[] = {
      {"a gap ends the table", {{100, 1}, {200, 2}, {0, 3}, {300, 3}}, {200, 2}, {300, 3}, {100, 1}},
      {"fifteen entries", fifteen, {114, 14}, {115, 15}, {100, 0}},
      {"negative net first: no own address", {{-5, 7}, {200, 2}}, {0, 1}, {200, 2}, {-5, 7}},
  };
  for (const Case& c : cases) {
    Node n(c.own);
    n.message(1, to(c.kept.net, c.kept.node));
    n.message(2, to(c.packed.net, c.packed.node));
    e2e::RunResult r = n.run();
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(encode::stored_attributes(n.msg(1)), 0) << c.what;
    // Only the packed message's stored copy gets the sent bit.
    EXPECT_EQ(encode::stored_attributes(n.msg(2)), encode::kSent) << c.what;
    const std::vector<std::string> made = scratch::list_dir(n.dir / "out");
    ASSERT_EQ(made.size(), 1u) << c.what;
    encode::PacketHeader h = encode::read_packet_header(n.out(made[0]));
    EXPECT_EQ(h.orig.net, c.origin.net) << c.what;
    EXPECT_EQ(h.orig.node, c.origin.node) << c.what;
    EXPECT_EQ(h.dest.net, c.packed.net) << c.what;
  }
}
