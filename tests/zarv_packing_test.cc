// Zarv packing end to end: the scan, packets of each flavour, dates, marking and deleting.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/zarv_fixtures.h"

using zarv::kEnd;
using zarv::Message;
using zarv::Node;

namespace {

// Builds a message for net/node with the given attributes and text, keeping the other Message
// defaults, so its origin 100/1 matches a default Node's own address.
Message to(int net, int node, int attributes = 0, std::string text = "Text of the message.\r") {
  Message m;
  m.dest = {net, node};
  m.attributes = attributes;
  m.text = std::move(text);
  return m;
}

// The progress text of one message number: "\r%-4d ".
std::string num(int number) {
  // Sixteen bytes fit the carriage return, any int's digits, the space and the NUL.
  char text[16];
  std::snprintf(text, sizeof text, "\r%-4d ", number);
  return text;
}

// The expected stored file after packing: the same message with only the Sent bit added.
Message sent(const Message& m) {
  Message s = m;
  s.attributes |= zarv::kSent;
  return s;
}

}  // namespace

// Both messages go to 200/2, so one packet results, named by hex net and node: 200 is 00c8, 2 is
// 0002. Message 5 has empty text, packed as a lone NUL.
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
  zarv::PacketHeader h = zarv::packet_header(packet);
  EXPECT_EQ(h.orig.net, 100);
  EXPECT_EQ(h.orig.node, 1);
  EXPECT_EQ(h.dest.net, 200);
  EXPECT_EQ(h.dest.node, 2);
  EXPECT_EQ(h.type, 2);
  EXPECT_EQ(h.product, 5);
  EXPECT_TRUE(h.rest_zero);
  // Messages appear in scan order, 3 then 5, followed by the two-zero-byte end marker.
  EXPECT_EQ(zarv::packet_body(packet), zarv::packed_message(a) + zarv::packed_message(b) + kEnd);
  EXPECT_EQ(n.msg(3), zarv::stored_message(sent(a)));
  EXPECT_EQ(n.msg(5), zarv::stored_message(sent(b)));
  EXPECT_EQ(e2e::list_dir(n.dir / "out"), std::vector<std::string>{"00c80002.OUT"});
}
