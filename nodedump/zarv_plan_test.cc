// NIMBdump's plan of one stored message: passed over and why, or which packet in which
// directory, the flavour carried from the message before, and what happens to it after.
#include "nodedump/zarv_plan.h"

#include <string>

#include <gtest/gtest.h>

#include "nodedump/text_facts.h"

namespace nodedump {
namespace {

using fido::NodeAddress;
using fido::OutboundVerdict;

constexpr std::uint16_t kCrash = 0x0002, kKillSent = 0x0080, kSent = 0x0008, kHold = 0x0200, kRequest = 0x0800;

}  // namespace

TEST(ZarvPlan, EachKindOfMessage) {
  struct Case {
    std::int16_t own_zone;   // 0: no node settings file
    NodeAddress dest;        // the header's net and node
    std::uint16_t attributes;
    std::string kludges;
    char flavour_before;     // the flavour in force in the destination
    OutboundVerdict verdict;
    std::string destination, directory, packet, request_list;
    bool deleted;
  };
  const Case cases[] = {
      {0, {200, 2}, 0, "", 'O', OutboundVerdict::selected, "200/2", "", "00c80002.OUT", "", false},
      {0, {200, 2}, kCrash | kKillSent, "", 'O', OutboundVerdict::selected, "200/2", "", "00c80002.CUT", "", true},
      // With both bits the flavour in force stays where it fits.
      {0, {200, 2}, kCrash | kHold, "", 'C', OutboundVerdict::selected, "200/2", "", "00c80002.CUT", "", false},
      {0, {200, 2}, kCrash | kHold, "", 'O', OutboundVerdict::selected, "200/2", "", "00c80002.HUT", "", false},
      {0, {200, 2}, 0, "", 'H', OutboundVerdict::selected, "200/2", "", "00c80002.OUT", "", false},
      {0, {200, 2}, kRequest, "", 'O', OutboundVerdict::selected, "200/2", "", "", "00c80002.REQ", true},
      {0, {200, 2}, kSent, "", 'O', OutboundVerdict::sent, "", "", "", "", false},
      {0, {0, 2}, 0, "", 'O', OutboundVerdict::local, "", "", "", "", false},
      {0, {261, 220}, 0, "", 'O', OutboundVerdict::addressed_here, "", "", "", "", false},
      // Zones known: the INTL line's zone, an own point, a point of another node.
      {1, {200, 2}, 0, "", 'O', OutboundVerdict::selected, "1:200/2", "", "00c80002.OUT", "", false},
      {1, {5020, 9}, 0, "\x01INTL 2:5020/9 1:261/220\r", 'O', OutboundVerdict::selected, "2:5020/9",
       "the outbound of zone 2", "139c0009.OUT", "", false},
      {1, {261, 220}, 0, "\x01TOPT 3\r", 'O', OutboundVerdict::selected, "1:261/220.3",
       "the point directory 010500dc.pnt", "00000003.OUT", "", false},
      {1, {261, 1}, kRequest, "\x01TOPT 3\r", 'O', OutboundVerdict::selected, "1:261/1", "", "", "01050001.REQ", true},
      {1, {261, 220}, 0, "", 'O', OutboundVerdict::addressed_here, "", "", "", "", false},
  };
  for (const Case& c : cases) {
    DumpState state;
    state.have_params = true;
    state.params.own[0] = {261, 220};
    state.params.own_count = 1;
    state.node.zone = c.own_zone;
    const fido::StoredHeader h = fido::make_stored_header({"a", "b", "s", "d", {261, 220}, c.dest, c.attributes, false});
    DestinationRun run;
    run.flavour = c.flavour_before;
    const MessagePlan plan = plan_message(state, 7, h, fido::read_kludges(c.kludges), run);
    const std::string label = fido::address_text(c.dest) + " " + std::to_string(c.attributes) + " zone " +
                              std::to_string(c.own_zone) + " " + c.kludges;
    EXPECT_EQ(plan.verdict, c.verdict) << label;
    if (c.verdict != OutboundVerdict::selected) continue;
    EXPECT_EQ(address(plan.destination), c.destination) << label;
    EXPECT_EQ(plan.directory, c.directory) << label;
    EXPECT_EQ(plan.packet, c.packet) << label;
    EXPECT_EQ(plan.request_list, c.request_list) << label;
    EXPECT_EQ(plan.deleted, c.deleted) << label;
  }
}

}  // namespace nodedump
