// The INTL, FMPT and TOPT lines of a message text, and the full addresses they give.
#include "fido/message_kludges.h"

#include <string>

#include <gtest/gtest.h>

namespace fido {

// The text mixes a CR end and a CR LF end. The TOPT 5 after the body text is ignored because the
// first TOPT already counted.
TEST(MessageKludges, LinesAsEditorsAndTossersWriteThem) {
  // "\x01" and "FMPT" are separate literals so that F is not read as part of the hex escape.
  const MessageKludges k = read_kludges(
      "\x01INTL 2:5020/999 1:261/220\r\x01"
      "FMPT 3\r\n\x01TOPT 12\rHello there.\r\x01TOPT 5\r");
  ASSERT_TRUE(k.has_intl);
  EXPECT_EQ(k.intl_destination, (NodeAddress{5020, 999, 2, 0}));
  EXPECT_EQ(k.intl_origin, (NodeAddress{261, 220, 1, 0}));
  EXPECT_EQ(k.from_point, 3);
  EXPECT_EQ(k.to_point, 12) << "the first TOPT line counts";
}

TEST(MessageKludges, FormsReadAndFormsPassedOver) {
  struct Case {
    std::string text;
    bool intl;
    NodeAddress to;
    std::int16_t to_point;
  };
  // No case has an FMPT line, so each one also checks that from_point stays 0.
  const Case cases[] = {
      {"\x01INTL: 3:633/280 1:1/1\r", true, {633, 280, 3, 0}, 0},
      {"\x01INTL 2:5020/999.4@fidonet 1:261/220@fidonet\r", true, {5020, 999, 2, 0}, 0},
      {"\x01INTL  32767:1/2\t1:1/1", true, {1, 2, 32767, 0}, 0},
      {"\x01TOPT:7\r", false, {}, 7},
      {"text first\r\x01TOPT 7\r", false, {}, 7},
      {"text\n\x01TOPT 7", false, {}, 7},
      // Not kludge lines, or lines that do not read as their form.
      {"\x01INTL 5020/999 1:261/220\r", false, {}, 0},
      {"\x01INTL 0:5020/999 1:261/220\r", false, {}, 0},
      {"\x01INTL 2:5020/999\r", false, {}, 0},
      {"\x01INTL 2:5020/99999 1:261/220\r", false, {}, 0},
      {"\x01INTLX 2:5020/999 1:261/220\r", false, {}, 0},
      {"\x01intl 2:5020/999 1:261/220\r", false, {}, 0},
      {"text \x01INTL 2:5020/999 1:261/220\r", false, {}, 0},
      {"\x01TOPT 0\r", false, {}, 0},
      {"\x01TOPT 32768\r", false, {}, 0},
      {"\x01TOPT x\r\x01TOPT 4\r", false, {}, 0},
      {"\x01TOPT\r", false, {}, 0},
      {std::string("\0\x01TOPT 4\r", 9), false, {}, 0},
      {"", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const MessageKludges k = read_kludges(c.text);
    EXPECT_EQ(k.has_intl, c.intl);
    if (c.intl) {
      EXPECT_EQ(k.intl_destination, c.to);
    }
    EXPECT_EQ(k.to_point, c.to_point);
    EXPECT_EQ(k.from_point, 0);
  }
}

TEST(MessageKludges, FullAddressesOfAMessage) {
  StoredFields f;
  f.orig = {261, 220};
  f.dest = {5020, 999};
  // The header holds only nets and nodes, 261/220 and 5020/999. Its zones come from nowhere, so a
  // default zone is needed.
  const StoredHeader h = make_stored_header(f);

  // No kludge lines: the header's addresses in the default zone.
  EXPECT_EQ(full_destination(h, {}, 1), (NodeAddress{5020, 999, 1, 0}));
  EXPECT_EQ(full_origin(h, {}, 1), (NodeAddress{261, 220, 1, 0}));

  // INTL names both ends whatever the header holds; FMPT and TOPT give the points.
  const MessageKludges k = read_kludges("\x01INTL 2:5020/1 3:633/2\r\x01TOPT 4\r\x01" "FMPT 5\r");
  // INTL gives 2:5020/1 and TOPT gives 4; the header's node 999 plays no part.
  EXPECT_EQ(full_destination(h, k, 1), (NodeAddress{5020, 1, 2, 4}));
  EXPECT_EQ(full_origin(h, k, 1), (NodeAddress{633, 2, 3, 5}));

  // A point without INTL: the header's node in the default zone.
  EXPECT_EQ(full_destination(h, read_kludges("\x01TOPT 1\r"), 2), (NodeAddress{5020, 999, 2, 1}));
}

// Default zone 9 appears in no expected address, which shows that every zone read back comes from
// the INTL line.
TEST(MessageKludges, LinesWrittenHereReadBackAsTheAddressesTheyWereMadeFrom) {
  struct Case {
    NodeAddress origin, destination;
    const char* lines;
  };
  const Case cases[] = {
      {{100, 5, 1, 0}, {100, 0, 1, 0}, "\x01INTL 1:100/0 1:100/5\r"},
      {{100, 5, 1, 0}, {5020, 999, 2, 7}, "\x01INTL 2:5020/999 1:100/5\r\x01TOPT 7\r"},
      {{100, 5, 1, 3}, {100, 5, 1, 1}, "\x01INTL 1:100/5 1:100/5\r\x01" "FMPT 3\r\x01TOPT 1\r"},
  };
  StoredFields f;
  // The header is left empty because INTL is always written, so its addresses are never used.
  const StoredHeader h = make_stored_header(f);
  for (const Case& c : cases) {
    const std::string lines = address_kludges(c.origin, c.destination);
    EXPECT_EQ(lines, c.lines);
    const MessageKludges k = read_kludges(lines);
    EXPECT_EQ(full_origin(h, k, 9), c.origin) << c.lines;
    EXPECT_EQ(full_destination(h, k, 9), c.destination) << c.lines;
  }
  EXPECT_EQ(msgid_line({100, 5, 1, 2}, 0x0a1b2c3d), "\x01MSGID: 1:100/5.2 0a1b2c3d\r");
  // The largest serial still takes exactly eight digits, and an origin with point 0 is written
  // without ".0".
  EXPECT_EQ(msgid_line({100, 5, 1, 0}, 0xffffffffu), "\x01MSGID: 1:100/5 ffffffff\r");
}

}  // namespace fido
