// Zarv with a node settings file (-a): the own zone and the links' packet passwords; route
// entries with a zone acting on that zone's outbound beside the holding area; "routeto";
// packets in the type-2+ form with passwords; and a settings file that stops the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/version.h"
#include "tests/arc_support.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

namespace {

using zarv_e2e::shown;
using Files = std::vector<std::string>;
using encode::i16_at;

// The node 1:261/220 with its uplink 1:261/1.
constexpr int kOwnNet = 261;
constexpr int kOwnNode = 220;
// The header checks expect exactly UPLINK for 1:261/1, so the text after ';' must not become part
// of the password. Links without a password line get an empty password field.
const std::string kSettings =
    "; node 1:261/220\n"
    "zone 1\n"
    "password 1:261/1 UPLINK   ; the uplink checks it\n"
    "password 2:5020/999 Z2PW\n"
    "password 1:261/220.3 POINT3\n";

// Zarv's Via line in every message it packs with the settings file, at the runs' fixed clock
// (2026-12-13 16:35:56 UTC).
const std::string kClock = "NIMB_TEST_TIME=1797179756";
// The stamp is the kClock instant written as year, month and day, a dot, then hour, minute and
// second. The version comes from the build, so the expected bytes follow it.
const std::string kVia = std::string("\x01Via 1:261/220 @20261213.163556.UTC Zarv ") + nimb::kPackageVersion + "\r";

// The packed form of a stored message as a run with the settings file packs it.
std::string packed_via(encode::Message m) {
  // The Via line goes after the stored text, kludges included, so the expected packed form is the
  // stored message with kVia appended.
  m.text += kVia;
  return encode::packed_message(m);
}

std::string message(const std::string& text) { return encode::packed_message(encode::message_with_text(text)); }

std::string packet(const std::vector<std::string>& texts) {
  std::vector<std::string> messages;
  for (const std::string& t : texts) messages.push_back(message(t));
  // Test packets are headed from 9/9 to 9/9, an address no route here names. A test can therefore
  // tell a header that was kept from one that Zarv wrote.
  return encode::packet(encode::packet_header({9, 9}, {9, 9}), messages);
}

// A packet header as a type-2+ reader reads it.
struct Header {
  // Every field defaults to zero, an empty string or false, so a packet shorter than a header
  // compares equal only to a default Header.
  int orig_zone = 0, orig_net = 0, orig_node = 0, orig_point = 0;
  int dest_zone = 0, dest_net = 0, dest_node = 0, dest_point = 0;
  std::string password;
  bool two_plus = false;  // the capability word and its copy say type 2+
  bool zones_agree = false;  // both copies of each zone hold the same
  friend bool operator==(const Header&, const Header&) = default;
};

Header header_of(const std::string& packet) {
  Header h;
  if (packet.size() < encode::kPacketHeaderSize) return h;
  // The header fields are little-endian 16-bit values at their type-2+ offsets. The password is
  // the 8-byte field at 26, which is why the settings file allows at most 8 characters.
  h.orig_node = i16_at(packet, 0);
  h.dest_node = i16_at(packet, 2);
  h.orig_net = i16_at(packet, 20);
  h.dest_net = i16_at(packet, 22);
  h.password = encode::text_at(packet, 26, 8);
  h.orig_zone = i16_at(packet, 46);
  h.dest_zone = i16_at(packet, 48);
  h.orig_point = i16_at(packet, 50);
  h.dest_point = i16_at(packet, 52);
  // The capability word at 44 must read 1, and its byte-swapped copy at 40 must match it. A type-2
  // packet has zeros there, so two_plus stays false.
  h.two_plus = packet[40] == 0 && packet[41] == 1 && packet[44] == 1 && packet[45] == 0;
  // The zones at 34 and 36 must match those at 46 and 48. A packet with zeros in both places also
  // agrees, which is why the plain Headers below set this to true with zone 0.
  h.zones_agree = i16_at(packet, 34) == h.orig_zone && i16_at(packet, 36) == h.dest_zone;
  return h;
}

Header two_plus(int oz, int onet, int onode, int dz, int dnet, int dnode, int dpoint, const std::string& password) {
  // The origin point is always 0 here, and both flags are set, because every packet Zarv writes
  // from this node with the settings file is type 2+.
  return Header{oz, onet, onode, 0, dz, dnet, dnode, dpoint, password, true, true};
}

// The node's directories: the parameter file, the settings, the message path "net" and the
// holding area "outb" (the zone outbounds go beside it).
struct Node {
  scratch::Dir dir;
  // Only outb is made here. The zone outbounds (outb.002, outb.003) come from put or from Zarv
  // itself.
  Node() {
    scratch::write_file(dir / "node.prm", encode::parameter_file({{kOwnNet, kOwnNode}}));
    scratch::write_file(dir / "node.cfg", kSettings);
    scratch::make_dir(dir / "net");
    scratch::make_dir(dir / "outb");
  }
  void put(const std::string& path, const std::string& bytes) const {
    // Each parent directory is made before the file is written. For
    // "outb/010500dc.pnt/00000004.bsy" that means "outb" first, then "outb/010500dc.pnt".
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      scratch::make_dir(dir / path.substr(0, slash));
    }
    scratch::write_file(dir / path, bytes);
  }
  std::string get(const std::string& path) const { return scratch::read_file(dir / path); }
  Files files(const std::string& sub) const { return scratch::list_dir(dir / sub); }
  // route.ctl is rewritten on each call, so a run sees only the route text it is given. Passing {}
  // as extra runs without the settings file.
  e2e::RunResult run(const std::string& route, std::vector<std::string> extra = {"-anode.cfg"}) const {
    scratch::write_file(dir / "route.ctl", route);
    std::vector<std::string> args = {"-inode.prm", "-mnet", "-houtb", "-croute.ctl"};
    args.insert(args.end(), extra.begin(), extra.end());
    e2e::RunOptions options;
    options.cwd = dir.path;
    options.path_prefix = {NIMB_BIN_DIR};  // the project's own ARCA, which runs arc
    options.env = {kClock};
    return e2e::run("Zarv", args, options);
  }
};

TEST(ZarvZones, TheSettingsFileIsShownAndAnErrorInItStopsTheRunBeforeAnythingIsTouched) {
  Node n;
  encode::Message m;
  m.orig = {kOwnNet, kOwnNode};
  m.dest = {261, 1};
  n.put("net/1.MSG", encode::stored_message(m));
  n.put("outb/01050001.NOT", packet({"left"}));

  // The -z run has an empty route and only shows which control and settings files are used.
  e2e::RunResult r = n.run("", {"-anode.cfg", "-z"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Control file:  Route.Ctl\r\nNode settings: node.cfg\r\nZarv will convert"), std::string::npos)
      << r.out;

  struct Case {
    std::string settings;
    std::string option;
    std::string said;
  };
  // The three cases are a 9-character password against the 8-character limit, a file with no zone
  // line, and a file that cannot be read. The first message reports the length but not the
  // password.
  const Case cases[] = {
      {"zone 1\npassword 1:261/1 NINECHARS\n", "-anode.cfg",
       "node.cfg:2: expected a password of at most 8 characters, found one of 9 (not shown) - exiting\r\n"},
      {"password 1:261/1 PW\n", "-anode.cfg", "node.cfg: expected a zone line (zone Z) - exiting\r\n"},
      {"", "-amissing.cfg", "missing.cfg: cannot be read: No such file or directory - exiting\r\n"},
  };
  for (const Case& c : cases) {
    Node bad;
    bad.put("node.cfg", c.settings);
    bad.put("net/1.MSG", encode::stored_message(m));
    bad.put("outb/01050001.NOT", packet({"left"}));
    // The poll line and -z would create and rename files if the run got that far. The untouched
    // 1.MSG and .NOT file below show that it stopped before doing so.
    e2e::RunResult stopped = bad.run("poll 1:261/1\n", {c.option, "-z"});
    // Status 1, the banner plus the one message, and an empty stderr are all that such a run
    // produces.
    EXPECT_EQ(stopped.status, 1) << c.said;
    EXPECT_EQ(stopped.out, zarv_e2e::kBanner + c.said);
    EXPECT_EQ(stopped.err, "");
    EXPECT_EQ(bad.get("net/1.MSG"), encode::stored_message(m)) << c.said;
    EXPECT_EQ(bad.files("outb"), Files{"01050001.NOT"}) << c.said;
  }
}

TEST(ZarvZones, RouteEntriesWithAZoneActOnThatZonesOutbound) {
  Node n;
  // Outbound names are net and node in four hex digits each. For example, 5020/999 is 139c03e7 and
  // 633/280 is 02790118. The same name sits in zones 1 and 2.
  n.put("outb/139c03e7.OUT", packet({"zone 1"}));
  n.put("outb.002/139c03e7.OUT", packet({"zone 2"}));
  n.put("outb.002/139c03e8.FLO", "/files/a.zip\n");
  n.put("outb.003/02790118.OUT", packet({"zone 3"}));

  // leave acts on zone 2 only, so zone 1's 139c03e7.OUT stays. normhold 2:all reports only
  // 2:5020/1000 (.FLO to .HLO), because 2:5020/999 was already .NOT. Zone 3's .OUT becomes .HUT.
  e2e::RunResult r = n.run("leave 2:5020/999\nnormhold 2:all 3:633/280\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(shown(r), "\rLEAVE   2:5020/999\rHOLD    2:5020/1000\rHOLD    3:633/280");
  EXPECT_EQ(n.files("outb"), Files{"139c03e7.OUT"});
  EXPECT_EQ(n.files("outb.002"), (Files{"139c03e7.NOT", "139c03e8.HLO"}));
  EXPECT_EQ(n.files("outb.003"), Files{"02790118.HUT"});
  EXPECT_EQ(n.get("outb.002/139c03e7.NOT"), packet({"zone 2"}));

  // An entry without a zone is one of the own zone.
  r = n.run("send 2:5020/all\nleave 5020/999\nunhold 3:all\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(n.files("outb"), Files{"139c03e7.NOT"});
  EXPECT_EQ(n.files("outb.002"), (Files{"139c03e7.OUT", "139c03e8.HLO"}));
  EXPECT_EQ(n.files("outb.003"), Files{"02790118.OUT"});

  // -z gives every zone's no-send files their names back.
  n.put("outb.003/02790118.NCT", packet({"crash"}));
  // With -z, the .NOT in outb is renamed back to .OUT and zone 3's .NCT becomes .CUT, beside the
  // .OUT already there. No route lines are shown.
  r = n.run("", {"-anode.cfg", "-z"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(shown(r), "\r\nNormalizing ...\r\n\rNormalizing completed\r\n");
  EXPECT_EQ(n.files("outb"), Files{"139c03e7.OUT"});
  EXPECT_EQ(n.files("outb.003"), (Files{"02790118.CUT", "02790118.OUT"}));
}

TEST(ZarvZones, PollMakesTheZoneOutboundAndATypeTwoPlusPacketWithThePassword) {
  Node n;
  // Only outb exists before this run. Polling nodes of zones 2 and 3 creates outb.002 and
  // outb.003, and the own-zone nodes are shown without their zone.
  e2e::RunResult r = n.run("poll 2:5020/999 1:261/1 261/2 3:633/280\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(shown(r), "\rPOLL    2:5020/999\rPOLL     261/1   \rPOLL     261/2   \rPOLL    3:633/280");
  EXPECT_EQ(n.files("outb"), (Files{"01050001.OUT", "01050002.OUT"}));
  EXPECT_EQ(n.files("outb.002"), Files{"139c03e7.OUT"});
  EXPECT_EQ(n.files("outb.003"), Files{"02790118.OUT"});
  EXPECT_EQ(header_of(n.get("outb.002/139c03e7.OUT")), two_plus(1, 261, 220, 2, 5020, 999, 0, "Z2PW"));
  EXPECT_EQ(header_of(n.get("outb/01050001.OUT")), two_plus(1, 261, 220, 1, 261, 1, 0, "UPLINK"));
  // 261/2 and 633/280 have no password line, so their password fields stay empty.
  EXPECT_EQ(header_of(n.get("outb/01050002.OUT")), two_plus(1, 261, 220, 1, 261, 2, 0, ""));
  EXPECT_EQ(header_of(n.get("outb.003/02790118.OUT")), two_plus(1, 261, 220, 3, 633, 280, 0, ""));
  for (const char* path : {"outb.002/139c03e7.OUT", "outb/01050001.OUT"}) {
    // A poll packet is a header followed only by the 2-byte end marker.
    EXPECT_EQ(n.get(path).size(), encode::kPacketHeaderSize + 2) << path;
    EXPECT_EQ(n.get(path).substr(encode::kPacketHeaderSize), encode::kEnd) << path;
  }

  // Without the settings file the packet is the type-2 packet of today.
  Node plain;
  // Without -a, all four addresses share the single outb, and both zone copies in the header are
  // 0.
  r = plain.run("poll 2:5020/999\n", {});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(plain.files("outb"), Files{"139c03e7.OUT"});
  EXPECT_EQ(header_of(plain.get("outb/139c03e7.OUT")), (Header{0, 261, 220, 0, 0, 5020, 999, 0, "", false, true}));
}

TEST(ZarvZones, RoutetoMergesOtherZonesIntoTheUplinksPacket) {
  Node n;
  n.put("outb.002/139c03e7.OUT", packet({"to 2:5020/999", "again"}));
  n.put("outb.002/139c03e8.OUT", packet({"to 2:5020/1000"}));
  n.put("outb.003/02790118.OUT", packet({"to 3:633/280"}));
  // Files attached to a node go only to the node itself: its packet stays.
  n.put("outb.003/02790119.OUT", packet({"to 3:633/281"}));
  n.put("outb.003/02790119.FLO", "/files/a.zip\n");
  n.put("outb/01050002.OUT", packet({"to 1:261/2"}));

  // The indented second line adds 3:633/all to the same routeto entry. 2:5020/999's two messages,
  // 2:5020/1000 and 3:633/280 all land in a new packet for 261/1.
  e2e::RunResult r = n.run("routeto 261/1 2:all\n  3:633/all\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(shown(r), "");
  // 261/2 is not named in the entry, so its packet stays where it was.
  EXPECT_EQ(n.files("outb"), (Files{"01050001.OUT", "01050002.OUT"}));
  EXPECT_EQ(n.files("outb.002"), Files{});
  EXPECT_EQ(n.files("outb.003"), (Files{"02790119.FLO", "02790119.OUT"}));
  const std::string uplink = n.get("outb/01050001.OUT");
  EXPECT_EQ(header_of(uplink), two_plus(1, 261, 220, 1, 261, 1, 0, "UPLINK"));
  // Zone 2's packets, in name order, come before zone 3's, and each packet's messages keep their
  // order.
  EXPECT_EQ(encode::packet_body(uplink),
            message("to 2:5020/999") + message("again") + message("to 2:5020/1000") + message("to 3:633/280") +
                encode::kEnd);

  // A packet that is there is continued; its header stays.
  const std::string old_header = encode::packet_header({9, 9}, {9, 9});
  n.put("outb/01050001.OUT", encode::packet(old_header, {message("waiting")}));
  n.put("outb.002/139c03e7.OUT", packet({"later"}));
  r = n.run("routeto 1:261/1 2:5020/999\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The new message is added before the end marker of the waiting packet, and the 9/9 header is
  // not replaced by one carrying the UPLINK password.
  EXPECT_EQ(n.get("outb/01050001.OUT"), encode::packet(old_header, {message("waiting"), message("later")}));

  // The target must be one node; nothing is made when no packet goes.
  r = n.run("routeto 2:all 3:all\nrouteto 261/1 4:all\n");
  // Status 2 marks the error in the route file. The valid second line has no zone-4 packets to
  // merge, so no new file appears.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(shown(r), "ERR: can't use `ALL' or `OTHERS' in ROUTETO , line 1\r\n");
  EXPECT_EQ(n.files("outb"), (Files{"01050001.OUT", "01050002.OUT"}));
}

TEST(ZarvZones, AMergeFromAnotherZonesOutboundThatAStoppedRunLeftIsUndone) {
  Node n;
  const std::string before = encode::packet(encode::packet_header({9, 9}, {9, 9}), {message("waiting")});
  const std::string source = packet({"to 2:5020/999"});
  // The stopped run had appended the source's messages to the uplink's packet.
  n.put("outb/01050001.OUT", before.substr(0, before.size() - 2) + message("to 2:5020/999") + encode::kEnd);
  n.put("outb.002/139c03e7.OUT", source);
  // The journal names the target relative to the source's directory and the target's length before
  // the merge, minus its end marker. The run cuts the target back to that length, restores the
  // end, and removes the journal, so both packets match what they were before.
  n.put("outb.002/139c03e7.OUT.merge", "P ../outb/01050001.OUT " + std::to_string(before.size() - 2) + "\n");
  e2e::RunResult r = n.run("");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(n.get("outb/01050001.OUT"), before);
  EXPECT_EQ(n.files("outb.002"), Files{"139c03e7.OUT"});
  EXPECT_EQ(n.get("outb.002/139c03e7.OUT"), source);
}

TEST(ZarvZones, ArchivesTakePacketsOfOtherZonesForATargetOfTheOwnZone) {
  if (e2e::find_program("arc").empty()) GTEST_SKIP() << "arc is not installed";
  Node n;
  const std::string zone2 = packet({"to 2:5020/999"});
  const std::string own = packet({"to 1:261/2"});
  n.put("outb.002/139c03e7.OUT", zone2);
  n.put("outb.002/139c03e8.OUT", packet({"stays"}));
  n.put("outb/01050002.OUT", own);
  n.put("outb/139c03e7.OUT", packet({"to 1:5020/999, stays"}));
  e2e::RunResult r = n.run("arcto 261/1 2:5020/999 261/2\nonehold 2:all\narcto 2:5020/999 2:all\n");
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(shown(r).find("ERR: mail archives are made for nodes of the own zone, line 2\r\n"
                          "ERR: mail archives are made for nodes of the own zone, line 3\r\n"),
            std::string::npos)
      << shown(r);
  EXPECT_EQ(n.files("outb.002"), Files{"139c03e8.OUT"});
  EXPECT_EQ(n.files("outb"), (Files{"000000db.MO1", "01050001.DLO", "139c03e7.OUT"}));
  std::vector<std::string> members;
  for (const auto& [name, bytes] : arc_support::members(n.dir / "outb/000000db.MO1")) members.push_back(bytes);
  // Both lists are sorted, so the test does not depend on the order of the archive's members.
  std::sort(members.begin(), members.end());
  std::vector<std::string> want = {zone2, own};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(members, want);
}

TEST(ZarvZones, ABundlePacketAStoppedRunLeftGoesBackToTheOutboundOfItsZone) {
  Node n;
  const std::string zone2 = packet({"to 2:5020/999"});
  n.put("outb/0A141E00.PKT", zone2);
  // The bundle journal's M line gives the packet's name, net 5020, node 999, its size and a
  // trailing 2. The run moves the bytes unchanged into zone 2's outbound under 139c03e7.OUT and
  // clears outb.
  n.put("outb/0A141E00.BND", "T 261 1 D\nM 0A141E00.PKT 5020 999 " + std::to_string(zone2.size()) + " 2\nE\n");
  e2e::RunResult r = n.run("");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(n.files("outb"), Files{});
  EXPECT_EQ(n.files("outb.002"), Files{"139c03e7.OUT"});
  EXPECT_EQ(n.get("outb.002/139c03e7.OUT"), zone2);
}

// A message written here, with the kludge lines in front of its text.
encode::Message stored(encode::Address dest, const std::string& kludges, int attributes = 0) {
  encode::Message m;
  m.orig = {kOwnNet, kOwnNode};
  m.dest = dest;
  m.attributes = attributes;
  // The subject is built from the destination, for example "To 5020/999", so each message can be
  // told apart after tossing.
  m.subject = "To " + std::to_string(dest.net) + "/" + std::to_string(dest.node);
  m.text = kludges + "Hello.\r";
  return m;
}

TEST(ZarvZones, MessagesGoToTheOutboundOfTheZoneTheirIntlLineNames) {
  Node n;
  const std::vector<encode::Message> base = {
      stored({5020, 999}, "\x01INTL 2:5020/999 1:261/220\r"),
      stored({261, 1}, ""),
      stored({633, 280}, "\x01INTL 3:633/280 1:261/220\r", encode::kCrash),
      stored({5020, 999}, "\x01INTL 1:5020/999 1:261/220\r"),
      // Our own net and node in zone 2 is another system.
      stored({261, 220}, "\x01INTL 2:261/220 1:261/220\r"),
      // This system's own address: it has arrived.
      stored({261, 220}, "\x01INTL 1:261/220 2:5020/999\r"),
      stored({5020, 999}, "\x01INTL 2:5020/999 1:261/220\r"),
  };
  // The messages are written as 1.MSG to 7.MSG, matching base[0] to base[6].
  for (std::size_t i = 0; i < base.size(); ++i) n.put("net/" + std::to_string(i + 1) + ".MSG", encode::stored_message(base[i]));
  e2e::RunResult r = n.run("");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  using zarv_e2e::num;
  // 6.MSG is not listed. Message 7 is shown on message 1's line because it goes to the same node,
  // 2:5020/999. A message without an INTL line is shown without a zone.
  EXPECT_EQ(r.out.substr(r.out.find("\r\nScanning")),
            "\r\nScanning...\r\n" + num(5) + " ... To: 2:261/220\r\n" + num(4) + " ... To: 5020/999 \r\n" +
                num(3) + " ... To: 3:633/280 (CRASH)\r\n" + num(2) + " ... To:  261/1   \r\n" + num(1) +
                " ... To: 2:5020/999" + num(7) + "\r\n");
  EXPECT_EQ(n.files("outb"), (Files{"01050001.OUT", "139c03e7.OUT"}));
  // 2:261/220 shares this node's net and node, but it is another system in zone 2, so it gets
  // 010500dc.OUT in outb.002.
  EXPECT_EQ(n.files("outb.002"), (Files{"010500dc.OUT", "139c03e7.OUT"}));
  EXPECT_EQ(n.files("outb.003"), Files{"02790118.CUT"});
  EXPECT_EQ(header_of(n.get("outb.002/139c03e7.OUT")), two_plus(1, 261, 220, 2, 5020, 999, 0, "Z2PW"));
  EXPECT_EQ(header_of(n.get("outb.002/010500dc.OUT")), two_plus(1, 261, 220, 2, 261, 220, 0, ""));
  EXPECT_EQ(header_of(n.get("outb.003/02790118.CUT")), two_plus(1, 261, 220, 3, 633, 280, 0, ""));
  EXPECT_EQ(header_of(n.get("outb/01050001.OUT")), two_plus(1, 261, 220, 1, 261, 1, 0, "UPLINK"));
  EXPECT_EQ(header_of(n.get("outb/139c03e7.OUT")), two_plus(1, 261, 220, 1, 5020, 999, 0, ""));
  // The messages go as they are stored, their kludge lines with them, and the Via line after.
  EXPECT_EQ(encode::packet_body(n.get("outb.002/139c03e7.OUT")),
            packed_via(base[0]) + packed_via(base[6]) + encode::kEnd);
  EXPECT_EQ(encode::packet_body(n.get("outb.003/02790118.CUT")), packed_via(base[2]) + encode::kEnd);
  // 6.MSG is addressed to this system itself, so it stays exactly as stored and is not marked
  // sent.
  EXPECT_EQ(n.get("net/6.MSG"), encode::stored_message(base[5]));

  // Without the settings file everything is as it was: one zone, type-2 packets.
  Node plain;
  for (std::size_t i = 0; i < base.size(); ++i) {
    plain.put("net/" + std::to_string(i + 1) + ".MSG", encode::stored_message(base[i]));
  }
  // Without the settings file, zones are ignored. Messages 1, 4 and 7 share outb/139c03e7.OUT, no
  // Via line is added, and no outb.00N directory appears.
  r = plain.run("", {});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(plain.files("outb"), (Files{"01050001.OUT", "02790118.CUT", "139c03e7.OUT"}));
  EXPECT_EQ(scratch::list_dir(plain.dir.path), (Files{"net", "node.cfg", "node.prm", "outb", "route.ctl"}));
  EXPECT_EQ(header_of(plain.get("outb/139c03e7.OUT")), (Header{0, 261, 220, 0, 0, 5020, 999, 0, "", false, true}));
  EXPECT_EQ(encode::packet_body(plain.get("outb/139c03e7.OUT")),
            encode::packed_message(base[0]) + encode::packed_message(base[3]) + encode::packed_message(base[6]) +
                encode::kEnd);
}

TEST(ZarvZones, PointsOfThisSystemGetTheirPointDirectoryOtherPointsGoToTheirBoss) {
  Node n;
  // This message comes from 261/1 with no INTL line but a TOPT 3 line, and it still goes to point
  // 3 of this system.
  encode::Message forwarded = stored({261, 220}, "\x01TOPT 3\r");
  forwarded.orig = {261, 1};
  const std::vector<encode::Message> base = {
      forwarded,
      stored({261, 220}, "\x01INTL 1:261/220 1:261/220\r\x01TOPT 3\r", encode::kHold),
      stored({5020, 999}, "\x01INTL 2:5020/999 1:261/220\r\x01TOPT 12\r"),
      stored({261, 1}, "\x01TOPT 7\r\x01" "FMPT 3\r"),
      stored({261, 220}, "\x01TOPT 4\r"),
  };
  for (std::size_t i = 0; i < base.size(); ++i) n.put("net/" + std::to_string(i + 1) + ".MSG", encode::stored_message(base[i]));
  // The mailer is in a session with point 4: its mail waits.
  n.put("outb/010500dc.pnt/00000004.bsy", "123\n");
  e2e::RunResult r = n.run("");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(zarv_e2e::num(1) + " ... To: 1:261/220.3" + zarv_e2e::num(2) + " ... To: 1:261/220.3 (HOLD)\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\rNode 261/220.4 is busy, left for the next run\r\n"), std::string::npos) << r.out;
  EXPECT_EQ(n.files("outb"), (Files{"01050001.OUT", "010500dc.pnt"}));
  // The point directory is named after this node, 261/220, and each packet is named after the
  // point number, 3. The hold attribute gives .HUT in place of .OUT.
  EXPECT_EQ(n.files("outb/010500dc.pnt"), (Files{"00000003.HUT", "00000003.OUT", "00000004.bsy"}));
  EXPECT_EQ(n.files("outb.002"), Files{"139c03e7.OUT"});
  // Point 3's packet is headed to 1:261/220.3 and carries the POINT3 password from the settings
  // file.
  EXPECT_EQ(header_of(n.get("outb/010500dc.pnt/00000003.OUT")), two_plus(1, 261, 220, 1, 261, 220, 3, "POINT3"));
  EXPECT_EQ(encode::packet_body(n.get("outb/010500dc.pnt/00000003.OUT")), packed_via(base[0]) + encode::kEnd);
  EXPECT_EQ(encode::packet_body(n.get("outb/010500dc.pnt/00000003.HUT")), packed_via(base[1]) + encode::kEnd);
  // The boss forwards it: the packet is the boss's, the TOPT line goes along.
  EXPECT_EQ(header_of(n.get("outb.002/139c03e7.OUT")), two_plus(1, 261, 220, 2, 5020, 999, 0, "Z2PW"));
  EXPECT_EQ(encode::packet_body(n.get("outb.002/139c03e7.OUT")), packed_via(base[2]) + encode::kEnd);
  // 4.MSG carries TOPT 7 and FMPT 3, yet it goes in the packet of its node, 261/1.
  EXPECT_EQ(encode::packet_body(n.get("outb/01050001.OUT")), packed_via(base[3]) + encode::kEnd);
  // Point 4 is busy, so 5.MSG stays as stored.
  EXPECT_EQ(n.get("net/5.MSG"), encode::stored_message(base[4]));
}

}  // namespace

namespace {

// NIMBdump, given the same settings file with -s, tells where the next run puts each message:
// another zone's outbound, the point directory, the boss of another node's point; and the run
// puts them there.
TEST(ZarvZones, NimbdumpTellsWhereTheNextRunPutsEachMessage) {
  Node n;
  const std::vector<encode::Message> base = {
      stored({5020, 999}, "\x01INTL 2:5020/999 1:261/220\r"),
      stored({261, 220}, "\x01TOPT 3\r", encode::kHold),
      stored({5020, 999}, "\x01INTL 2:5020/999 1:261/220\r\x01TOPT 12\r"),
      stored({261, 1}, ""),
      stored({261, 220}, "\x01INTL 1:261/220 2:5020/999\r"),
  };
  for (std::size_t i = 0; i < base.size(); ++i) n.put("net/" + std::to_string(i + 1) + ".MSG", encode::stored_message(base[i]));
  e2e::RunOptions options;
  options.cwd = n.dir.path;
  const e2e::RunResult dump = e2e::run("NIMBdump", {"-inode.prm", "-snode.cfg", "net"}, options);
  EXPECT_EQ(dump.status, 0) << dump.out << dump.err;
  // The 4.MSG plan is matched only up to its comma.
  for (const std::string_view plan : {
           "1.MSG: packed for 2:5020/999 into the normal packet 139c03e7.OUT in the outbound of zone 2",
           "3.MSG: packed for 2:5020/999 into the normal packet 139c03e7.OUT in the outbound of zone 2",
           "2.MSG: packed for 1:261/220.3 into the hold packet 00000003.HUT in the point directory 010500dc.pnt",
           "4.MSG: packed for 1:261/1 into the normal packet 01050001.OUT,",
           "5.MSG: passed over: it is addressed to an own address"}) {
    EXPECT_NE(dump.out.find(plan), std::string::npos) << plan << "\n" << dump.out;
  }
  const e2e::RunResult bad = e2e::run("NIMBdump", {"-inode.prm", "-snone.cfg", "net"}, options);
  // When the -s file cannot be read, NIMBdump exits with 2 and its stderr starts with the program
  // and file name.
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.substr(0, 20), "NIMBdump: none.cfg: ") << bad.err;

  // The run that follows places the messages exactly as the dump reported.
  e2e::RunResult r = n.run("");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(n.files("outb.002"), Files{"139c03e7.OUT"});
  EXPECT_EQ(n.files("outb/010500dc.pnt"), Files{"00000003.HUT"});
  EXPECT_EQ(n.files("outb"), (Files{"01050001.OUT", "010500dc.pnt"}));
}

}  // namespace
