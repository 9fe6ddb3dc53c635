// The outbound decisions: which stored messages leave, and what a holding-area name is.
#include "fido/outbound_rules.h"

#include <gtest/gtest.h>

namespace fido {

TEST(OutboundRules, VerdictOfAStoredMessageInTheScanOrder) {
  ParameterData params;
  params.own[0] = {100, 5};
  params.own[1] = {100, 6};
  params.own_count = 2;
  struct Case {
    NodeAddress orig, dest;
    std::uint16_t attributes;
    bool forward;
    Outbound verdict;
  };
  const Case cases[] = {
      {{100, 5}, {200, 2}, 0, true, Outbound::selected},
      {{300, 3}, {200, 2}, 0, true, Outbound::selected},
      {{300, 3}, {200, 2}, 0, false, Outbound::not_from_here},
      {{300, 3}, {0, 2}, kAttrSent, false, Outbound::not_from_here},  // the first test wins
      {{100, 5}, {0, 2}, kAttrSent, true, Outbound::local},
      {{100, 5}, {-1, 2}, 0, true, Outbound::selected},
      {{100, 5}, {200, 2}, kAttrSent, true, Outbound::sent},
      {{200, 2}, {100, 6}, 0, true, Outbound::addressed_here},
  };
  for (const Case& c : cases) {
    const StoredHeader h = make_stored_header({"a", "b", "s", "d", c.orig, c.dest, c.attributes, false});
    EXPECT_EQ(outbound_verdict(params, c.forward, h), c.verdict) << c.orig.net << "/" << c.orig.node;
  }
  // An attach counts only when written here.
  EXPECT_TRUE(is_file_attach(params, make_stored_header({"", "", "", "", {100, 5}, {1, 1}, kAttrFileAttached | kAttrLocal, false})));
  EXPECT_FALSE(is_file_attach(params, make_stored_header({"", "", "", "", {300, 3}, {1, 1}, kAttrFileAttached | kAttrLocal, false})));
  EXPECT_FALSE(is_file_attach(params, make_stored_header({"", "", "", "", {100, 5}, {1, 1}, kAttrFileAttached, false})));
}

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
    char restored[4] = "";
    const bool has = restored_extension(c.extension, restored);
    if (*c.restored) {
      EXPECT_TRUE(has) << c.extension;
      EXPECT_STREQ(restored, c.restored) << c.extension;
    }
  }
  char out[4];
  EXPECT_FALSE(restored_extension("NOX", out));
}

}  // namespace fido
