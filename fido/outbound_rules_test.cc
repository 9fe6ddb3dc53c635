// The outbound decisions: which stored messages leave, and what a holding-area name is.
#include "fido/outbound_rules.h"

#include <gtest/gtest.h>

namespace fido {

// The rows follow the order in which outbound_verdict applies its tests. A message neither written
// at an own address (100/5, 100/6) nor being forwarded is not_from_here, even with net 0 and Sent
// set. Net 0 gives local ahead of Sent, while net -1 does not. Sent gives sent, and a destination
// equal to an own address gives addressed_here.
TEST(OutboundRules, VerdictOfAStoredMessageInTheScanOrder) {
  ParameterData params;
  params.own[0] = {100, 5};
  params.own[1] = {100, 6};
  params.own_count = 2;
  struct Case {
    NodeAddress orig, dest;
    std::uint16_t attributes;
    bool forward;
    OutboundVerdict verdict;
  };
  const Case cases[] = {
      {{100, 5}, {200, 2}, 0, true, OutboundVerdict::selected},
      {{300, 3}, {200, 2}, 0, true, OutboundVerdict::selected},
      {{300, 3}, {200, 2}, 0, false, OutboundVerdict::not_from_here},
      {{300, 3}, {0, 2}, kAttrSent, false, OutboundVerdict::not_from_here},  // the first test wins
      {{100, 5}, {0, 2}, kAttrSent, true, OutboundVerdict::local},
      {{100, 5}, {-1, 2}, 0, true, OutboundVerdict::selected},
      {{100, 5}, {200, 2}, kAttrSent, true, OutboundVerdict::sent},
      {{200, 2}, {100, 6}, 0, true, OutboundVerdict::addressed_here},
  };
  for (const Case& c : cases) {
    const StoredHeader h = make_stored_header({"a", "b", "s", "d", c.orig, c.dest, c.attributes, false});
    EXPECT_EQ(outbound_verdict(params, c.forward, h), c.verdict) << c.orig.net << "/" << c.orig.node;
  }
  // An attach counts only when written here.
  EXPECT_TRUE(is_file_attach(params, make_stored_header({"", "", "", "", {100, 5}, {1, 1}, kAttrFileAttached | kAttrLocal, false})));
  EXPECT_FALSE(is_file_attach(params, make_stored_header({"", "", "", "", {300, 3}, {1, 1}, kAttrFileAttached | kAttrLocal, false})));
  // Written at an own address but without kAttrLocal, it is not an attach either, so an attach
  // needs both the own origin and the Local bit.
  EXPECT_FALSE(is_file_attach(params, make_stored_header({"", "", "", "", {100, 5}, {1, 1}, kAttrFileAttached, false})));
}

// The own address is 261/220 and the own zone is 1, passed as the last argument. packed_for is
// written as {net, node, zone, point}. An INTL kludge names the destination first and the origin
// second, and its zones replace the zone-less header addresses.
TEST(OutboundRules, WithTheOwnZoneKnownTheFullAddressesDecide) {
  ParameterData params;
  params.own[0] = {261, 220};
  params.own_count = 1;
  struct Case {
    NodeAddress orig, dest;  // the header's
    const char* kludges;
    bool forward;
    OutboundVerdict verdict;
    NodeAddress packed_for;
  };
  const Case cases[] = {
      // No kludge lines: the own zone, as without it.
      {{261, 220}, {261, 1}, "", true, OutboundVerdict::selected, {261, 1, 1, 0}},
      {{261, 1}, {261, 220}, "", true, OutboundVerdict::addressed_here, {}},
      // Another zone: 2:261/220 is not this system.
      {{261, 1}, {261, 220}, "\x01INTL 2:261/220 2:261/1\r", true, OutboundVerdict::selected, {261, 220, 2, 0}},
      {{261, 220}, {5020, 999}, "\x01INTL 2:5020/999 1:261/220\r", false, OutboundVerdict::selected, {5020, 999, 2, 0}},
      {{261, 220}, {5020, 999}, "\x01INTL 1:5020/999 1:261/220\r", true, OutboundVerdict::selected, {5020, 999, 1, 0}},
      // Written at an own address of another zone, or by a point: not from here.
      {{261, 220}, {5020, 999}, "\x01INTL 2:5020/999 2:261/220\r", false, OutboundVerdict::not_from_here, {}},
      {{261, 220}, {261, 1}, "\x01" "FMPT 4\r", false, OutboundVerdict::not_from_here, {}},
      // A point of this system: it leaves, for the point's directory.
      {{261, 1}, {261, 220}, "\x01TOPT 3\r", true, OutboundVerdict::selected, {261, 220, 1, 3}},
      {{261, 1}, {261, 220}, "\x01INTL 1:261/220 1:261/1\r\x01TOPT 3\r", true, OutboundVerdict::selected, {261, 220, 1, 3}},
      // A point of another node goes to its boss.
      {{261, 220}, {5020, 999}, "\x01INTL 2:5020/999 1:261/220\r\x01TOPT 12\r", true, OutboundVerdict::selected,
       {5020, 999, 2, 0}},
      {{261, 220}, {261, 1}, "\x01TOPT 12\r", true, OutboundVerdict::selected, {261, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kludges);
    const StoredHeader h = make_stored_header({"a", "b", "s", "d", c.orig, c.dest, 0, false});
    const MessageKludges k = read_kludges(c.kludges);
    // With forward false, a row is still selected when the INTL origin is an own address in the
    // own zone (1:261/220). The same origin in zone 2 makes it not_from_here.
    EXPECT_EQ(outbound_verdict(params, c.forward, h, k, 1), c.verdict);
    if (c.verdict == OutboundVerdict::selected) {
      // Only selected rows are checked here. A point of this system keeps its point number (3),
      // while a point of another node is packed for that node with point 0.
      EXPECT_EQ(packet_destination(params, h, k, 1), c.packed_for);
    }
  }
}

// Extensions match in either case (cut, hlo, nct, bsy), and a restored name comes back in upper
// case. NUT is a packet with no flavour and also a no-send name that restores to UUT. FUT is a
// packet with no flavour and has no restored name.
TEST(OutboundRules, HoldingNamesByExtension) {
  struct Case {
    const char* extension;
    HoldingKind kind;
    char flavour;     // with which the mailer sends it
    const char* restored;  // the name a no-send file gets back ("" when none)
  };
  const Case cases[] = {
      {"OUT", HoldingKind::packet, 'O', ""},        {"cut", HoldingKind::packet, 'C', ""},
      {"HUT", HoldingKind::packet, 'H', ""},        {"DUT", HoldingKind::packet, 'D', ""},
      {"FLO", HoldingKind::attach_list, 'O', ""},   {"hlo", HoldingKind::attach_list, 'H', ""},
      {"REQ", HoldingKind::request_list, 0, ""},    {"NOT", HoldingKind::no_send, 0, "OUT"},
      {"nct", HoldingKind::no_send, 0, "CUT"},      {"NFO", HoldingKind::no_send, 0, "FLO"},
      {"NDO", HoldingKind::no_send, 0, "DLO"},      {"NUT", HoldingKind::packet, 0, "UUT"},
      {"MO3", HoldingKind::archive, 0, ""},         {"MOX", HoldingKind::other, 0, ""},
      {"bsy", HoldingKind::busy_flag, 0, ""},       {"TRY", HoldingKind::busy_flag, 0, ""},
      {"FUT", HoldingKind::packet, 0, ""},          {"TXT", HoldingKind::other, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holding_kind(c.extension), c.kind) << c.extension;
    EXPECT_EQ(mailer_flavour(c.extension), c.flavour) << c.extension;
    // Starts empty because only rows with an expected name look at it; for the others neither the
    // result nor the buffer is checked. Four chars hold three letters and the NUL.
    char restored[4] = "";
    const bool has = restored_extension(c.extension, restored);
    if (*c.restored) {
      EXPECT_TRUE(has) << c.extension;
      EXPECT_STREQ(restored, c.restored) << c.extension;
    }
  }
  char out[4];
  // NOX, unlike NOT, has no restored name, so the call reports false.
  EXPECT_FALSE(restored_extension("NOX", out));
}

}  // namespace fido
