// Zones, points and packet passwords with the real mailer and tosser. Node A (1:100/5, the
// set-up guide's node, with its node settings file) packs with Zarv; binkd carries the packets:
// - to its uplink B (1:100/0), whose crashmail takes them with the guide's packet password and
//   sets them aside with a wrong one;
// - to three nodes of three zones, each reached through the outbound of its zone;
// - to its point P (1:100/5.1), which calls A and picks its mail up from A's point directory,
//   and whose crashmail delivers it to the point with its FMPT and TOPT lines.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/interop/peers.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace {

using peers::call_out;
using peers::log_of;
using peers::Node;
// Zarv on A as the guide's cron line runs it (with the node settings file), without a route file.
using peers::run_zarv;
using peers::Tossed;

// A message written at A, with kludge lines in front of its text.
encode::Message message(const std::string& subject, encode::Address dest, const std::string& kludges) {
  encode::Message m;
  m.from = "John Smith";
  m.to = "Far Sysop";
  m.subject = subject;
  m.date = "12 Dec 26  09:30:00";
  m.orig = {100, 5};
  m.dest = dest;
  m.attributes = encode::kLocal;
  m.text = kludges + "Hello from 1:100/5.\r";
  return m;
}

void put_message(const Node& node, int number, const encode::Message& m) {
  node.put("bbs/net/" + std::to_string(number) + ".MSG", encode::stored_message(m));
}

e2e::RunResult toss(const Node& node) { return peers::run_cron(node, "crashmail SETTINGS"); }

std::vector<std::string> names_ending(const std::string& dir, const std::string& end) {
  std::vector<std::string> found;
  for (const std::string& name : peers::files_in(dir)) {
    if (name.ends_with(end)) found.push_back(name);
  }
  return found;
}

struct UplinkPair {
  Node a, b;
  UplinkPair() {
    int port_a = peers::free_port(), port_b = peers::free_port();
    while (port_b == port_a) port_b = peers::free_port();
    a.configure("1:100/5", "1:100/0", port_a, port_b);
    b.configure("1:100/0", "1:100/5", port_b, port_a);
    a.put("bbs/NODE.PRM", encode::parameter_file({{100, 5}}));
  }
};

// The guide's night run: mail for the uplink and, through the uplink, for zone 2 goes in an ARC
// bundle whose packet carries the guide's packet password; the uplink's crashmail tosses both
// messages. With another password in A's settings file the uplink's crashmail sets the packet
// aside and tosses nothing.
TEST(ZonesInterop, TheUplinkTakesPacketsWithItsPacketPasswordOnly) {
  REQUIRE_PEERS(tools);
  for (const bool right : {true, false}) {
    SCOPED_TRACE(right ? "the guide's password" : "a wrong password");
    UplinkPair nodes;
    Node& a = nodes.a;
    Node& b = nodes.b;
    put_message(a, 1, message("To the uplink", {100, 0}, ""));
    if (right) {
      put_message(a, 2, message("To zone 2", {5020, 999}, "\x01INTL 2:5020/999 1:100/5\r"));
      e2e::RunResult night = peers::run_service(a, "B");
      ASSERT_EQ(night.status, 0) << night.out << night.err << log_of(a);
      ASSERT_EQ(peers::files_in(a / "spool/outb.002"), std::vector<std::string>{}) << "routed through the uplink";
      ASSERT_EQ(peers::files_in(a / "spool/outb"), (std::vector<std::string>{"00000005.MO1", "00640000.DLO"}));
    } else {
      const std::string settings = scratch::read_file(a / "bbs/node.cfg");
      scratch::write_file(a / "bbs/node.cfg", peers::replace_all(settings, {{"1:100/0 PKTPW", "1:100/0 WRONGPW"}}));
      e2e::RunResult packed = run_zarv(a);
      ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
      ASSERT_EQ(peers::files_in(a / "spool/outb"), std::vector<std::string>{"00640000.OUT"});
    }
    {
      peers::Server server_b(tools.binkd, b.binkd_config(), b / "log/binkd/server.out", b.port);
      e2e::RunResult call = call_out(tools, a);
      EXPECT_EQ(call.status, 0) << call.out << call.err;
    }
    e2e::RunResult tossed = toss(b);
    EXPECT_EQ(tossed.status, 0) << tossed.out << tossed.err;
    const std::vector<Tossed> at_b = peers::tossed_messages(b / "bbs/net");
    if (right) {
      ASSERT_EQ(at_b.size(), 2u) << log_of(b);
      EXPECT_EQ(at_b[0].subject, "To the uplink");
      EXPECT_EQ(at_b[1].subject, "To zone 2");
      EXPECT_NE(at_b[1].text.find("\x01INTL 2:5020/999 1:100/5\r"), std::string::npos) << at_b[1].text;
      EXPECT_EQ(names_ending(b / "spool/inb", ".bad"), std::vector<std::string>{}) << log_of(b);
    } else {
      EXPECT_EQ(peers::files_in(a / "spool/outb"), std::vector<std::string>{}) << log_of(a);
      EXPECT_EQ(at_b.size(), 0u) << log_of(b);
      EXPECT_EQ(names_ending(b / "spool/inb", ".bad").size(), 1u) << log_of(b);
      EXPECT_NE(scratch::read_file(b / "log/nimb/crashmail.log").find("password"), std::string::npos) << log_of(b);
    }
  }
}

// Messages whose INTL lines name three zones go into three outbounds; binkd on A, which knows a
// node of each zone, sends each packet to its own node, and to no other.
TEST(ZonesInterop, ThreeZonesThreeOutboundsEachSentToItsNode) {
  REQUIRE_PEERS(tools);
  struct Far {
    std::string address;
    encode::Address net_node;
    std::string outbound, packet;
    Node node;
  };
  Node a;
  std::vector<Far> far(3);
  far[0].address = "1:100/0", far[0].net_node = {100, 0}, far[0].outbound = "spool/outb", far[0].packet = "00640000.OUT";
  far[1].address = "2:200/1", far[1].net_node = {200, 1}, far[1].outbound = "spool/outb.002", far[1].packet = "00c80001.OUT";
  far[2].address = "3:300/1", far[2].net_node = {300, 1}, far[2].outbound = "spool/outb.003", far[2].packet = "012c0001.OUT";
  const int port_a = peers::free_port();
  std::vector<int> ports;
  while (ports.size() < far.size()) {
    const int port = peers::free_port();
    if (port != port_a && std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
  }
  a.configure("1:100/5", "1:100/0", port_a, ports[0]);
  a.put("bbs/NODE.PRM", encode::parameter_file({{100, 5}}));
  // A's binkd knows the far nodes of zones 2 and 3 too.
  std::string links = scratch::read_file(a / "etc/binkd.inc");
  for (std::size_t k = 1; k < far.size(); ++k) {
    links += "node " + far[k].address + " 127.0.0.1:" + std::to_string(ports[k]) + " secret\n";
  }
  scratch::write_file(a / "etc/binkd.inc", links);
  for (std::size_t k = 0; k < far.size(); ++k) far[k].node.configure(far[k].address, "1:100/5", ports[k], port_a);

  std::vector<std::string> sent;
  for (std::size_t k = 0; k < far.size(); ++k) {
    const std::string intl = "\x01INTL " + far[k].address + " 1:100/5\r";
    const encode::Message m = message("To " + far[k].address, far[k].net_node, intl);
    put_message(a, static_cast<int>(k + 1), m);
  }
  e2e::RunResult packed = run_zarv(a);
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  for (const Far& f : far) {
    ASSERT_EQ(peers::files_in(a / f.outbound), std::vector<std::string>{f.packet}) << f.address;
    sent.push_back(scratch::read_file(a / (f.outbound + "/" + f.packet)));
  }
  {
    peers::Server s1(tools.binkd, far[0].node.binkd_config(), far[0].node / "log/binkd/server.out", ports[0]);
    peers::Server s2(tools.binkd, far[1].node.binkd_config(), far[1].node / "log/binkd/server.out", ports[1]);
    peers::Server s3(tools.binkd, far[2].node.binkd_config(), far[2].node / "log/binkd/server.out", ports[2]);
    e2e::RunResult call = call_out(tools, a);
    EXPECT_EQ(call.status, 0) << call.out << call.err;
  }
  const std::string log = scratch::read_file(a / "log/binkd/binkd");
  for (std::size_t k = 0; k < far.size(); ++k) {
    SCOPED_TRACE(far[k].address);
    const Far& f = far[k];
    EXPECT_EQ(peers::files_in(a / f.outbound), std::vector<std::string>{}) << log_of(a);
    // The node got its own packet, and only that.
    std::vector<std::string> received;
    for (const std::string& name : peers::files_in(f.node / "spool/inb")) {
      received.push_back(scratch::read_file(f.node / ("spool/inb/" + name)));
    }
    EXPECT_EQ(received, std::vector<std::string>{sent[k]}) << log_of(f.node);
    // binkd on A says where it sent the file.
    bool reported = false;
    for (std::size_t at = log.find(f.packet); at != std::string::npos; at = log.find(f.packet, at + 1)) {
      const std::size_t start = log.rfind('\n', at) + 1;
      const std::string line = log.substr(start, log.find('\n', at) - start);
      if (line.find("sent:") != std::string::npos || line.find("sending") != std::string::npos) {
        reported = reported || line.find(f.address) != std::string::npos;
      }
    }
    EXPECT_TRUE(reported) << "no line of A's binkd log says " << f.packet << " went to " << f.address << "\n" << log;
  }
}

// A message for A's point goes into A's point directory; the point calls A, its binkd takes
// the packet, and its crashmail delivers the message to the point with FMPT and TOPT kept.
TEST(ZonesInterop, APointPicksItsMailUpFromThePointDirectory) {
  REQUIRE_PEERS(tools);
  Node a, p;
  const int port_a = peers::free_port();
  int port_p = peers::free_port();
  while (port_p == port_a) port_p = peers::free_port();
  a.configure("1:100/5", "1:100/0", port_a, peers::free_port());
  p.configure("1:100/5.1", "1:100/5", port_p, port_a);
  a.put("bbs/NODE.PRM", encode::parameter_file({{100, 5}}));
  // The point's side of the link: the session password A's binkd has for it, and the packet
  // password of A's settings file.
  scratch::write_file(p / "etc/binkd.inc", "node 1:100/5 127.0.0.1:" + std::to_string(port_a) + " pointsecret\n");
  // The guide's line for its own point has no place at the point.
  const std::string prefs = scratch::read_file(p / "bbs/crashmail.prefs");
  scratch::write_file(p / "bbs/crashmail.prefs",
                      peers::replace_all(prefs, {{"NODE 1:100/5.1.1 \"\" \"PNT1PW\"\n", ""}, {"\"PKTPW\"", "\"PNT1PW\""}}));

  // Forwarded from a point of the uplink to A's point.
  encode::Message m = message("To the point", {100, 5}, "\x01TOPT 1\r\x01" "FMPT 7\r");
  m.orig = {100, 0};
  m.from = "Hub Point";
  m.to = "Point User";
  m.attributes = encode::kInTransit;
  put_message(a, 1, m);
  e2e::RunResult packed = run_zarv(a);
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  EXPECT_EQ(peers::files_in(a / "spool/outb"), std::vector<std::string>{}) << "nothing for the node itself";
  ASSERT_EQ(peers::files_in(a / "spool/outb/00640005.pnt"), std::vector<std::string>{"00000001.OUT"});
  {
    peers::Server server_a(tools.binkd, a.binkd_config(), a / "log/binkd/server.out", a.port);
    e2e::RunResult poll = call_out(tools, p, {"-P", "1:100/5"});
    EXPECT_EQ(poll.status, 0) << poll.out << poll.err;
  }
  EXPECT_EQ(peers::files_in(a / "spool/outb/00640005.pnt"), std::vector<std::string>{}) << log_of(a);
  e2e::RunResult tossed = toss(p);
  EXPECT_EQ(tossed.status, 0) << tossed.out << tossed.err;
  const std::vector<Tossed> at_p = peers::tossed_messages(p / "bbs/net");
  ASSERT_EQ(at_p.size(), 1u) << log_of(p) << log_of(a);
  const Tossed& got = at_p[0];
  EXPECT_EQ(got.subject, "To the point");
  EXPECT_EQ(got.from, "Hub Point");
  EXPECT_EQ(got.to, "Point User");
  EXPECT_EQ(got.orig_net, 100);
  EXPECT_EQ(got.orig_node, 0);
  EXPECT_EQ(got.dest_net, 100);
  EXPECT_EQ(got.dest_node, 5);
  EXPECT_NE(got.text.find("\x01TOPT 1\r"), std::string::npos) << got.text;
  EXPECT_NE(got.text.find("\x01" "FMPT 7\r"), std::string::npos) << got.text;
  EXPECT_NE(got.text.find("Hello from 1:100/5.\r"), std::string::npos) << got.text;
  EXPECT_EQ(names_ending(p / "spool/inb", ".bad"), std::vector<std::string>{}) << log_of(p);
}

}  // namespace
