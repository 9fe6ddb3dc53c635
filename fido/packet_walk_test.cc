// Packets walked message by message: each message's parts and offsets, the message cut off,
// the end marker and what follows it, the header of either type.
#include "fido/packet_walk.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/encoders.h"

namespace fido {
namespace {

ByteSource memory(const std::string& bytes) {
  return ByteSource{-1, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::vector<PackedMessage> walk_all(const std::string& bytes, PacketWalk* walk, bool padded = false) {
  std::vector<PackedMessage> seen;
  WalkOptions options{padded, [&](const PackedMessage& m) { seen.push_back(m); }};
  *walk = walk_packed_messages(memory(bytes), static_cast<std::int64_t>(kPacketHeaderSize), options);
  return seen;
}

}  // namespace

TEST(PacketWalk, EachMessageWithItsPartsOffsetsAndControlLines) {
  encode::Message m;
  m.orig = {100, 5};
  m.dest = {200, 2};
  m.attributes = encode::kCrash;
  m.text = "\x01MSGID: 100/5 1\r\nAREA:NOT_FIRST\rHello\rSEEN-BY: 1/1\r\x01PATH: 100/5";
  const encode::PacketPieces pieces{encode::packet_header({100, 5}, {200, 2}),
                                    {encode::packed_message(m), encode::packed_message(encode::message_with_text(""))}};
  const std::string bytes = pieces.bytes() + std::string(3, '\0');
  PacketWalk walk;
  const std::vector<PackedMessage> seen = walk_all(bytes, &walk);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(walk.end, Walk::marker);
  EXPECT_EQ(walk.messages, 2u);
  const auto first_end = static_cast<std::int64_t>(kPacketHeaderSize + pieces.messages[0].size());
  EXPECT_EQ(walk.at, first_end + static_cast<std::int64_t>(pieces.messages[1].size()));
  const PackedMessage& a = seen[0];
  EXPECT_EQ(a.number, 1u);
  EXPECT_EQ(a.offset, 58);
  EXPECT_EQ(a.end, first_end);
  EXPECT_TRUE(a.whole);
  EXPECT_EQ(a.date.bytes, m.date);
  EXPECT_EQ(a.to.bytes, "Someone");
  EXPECT_EQ(a.from.bytes, "Sysop");
  EXPECT_EQ(a.subject.bytes, "Hello");
  EXPECT_EQ(a.text.length, m.text.size());
  EXPECT_EQ(a.text.lines, 5u);
  // AREA: counts only as the first line; CR LF is one line end.
  ASSERT_EQ(a.text.kept.size(), 3u);
  EXPECT_EQ(a.text.control_lines, 3u);
  EXPECT_EQ(a.text.kept[0].kind, LineKind::kludge);
  EXPECT_EQ(a.text.kept[0].bytes, "\x01MSGID: 100/5 1");
  EXPECT_EQ(a.text.kept[1].kind, LineKind::seen_by);
  EXPECT_EQ(a.text.kept[2].bytes, "\x01PATH: 100/5");
  EXPECT_EQ(seen[1].offset, first_end);
  EXPECT_EQ(seen[1].text.length, 0u);

  const AfterMarker after = bytes_after(memory(bytes), walk.at + 2);
  EXPECT_EQ(after.bytes, 3);
  EXPECT_TRUE(after.all_zero);
  EXPECT_EQ(bytes_after(memory(bytes + "x"), walk.at + 2).all_zero, false);
}

TEST(PacketWalk, EveryCutSaysWhichMessageAndPartRanOut) {
  const encode::PacketPieces three = encode::three_message_packet();
  const std::string whole = three.bytes();
  for (std::size_t length = kPacketHeaderSize; length < whole.size(); ++length) {
    const std::string cut = whole.substr(0, length);
    const std::size_t kept = three.whole_within(length).size();
    PacketWalk walk;
    const std::vector<PackedMessage> seen = walk_all(cut, &walk);
    EXPECT_EQ(walk.end, Walk::no_marker) << length;
    EXPECT_EQ(walk.messages, kept) << length;
    std::int64_t start = static_cast<std::int64_t>(kPacketHeaderSize);
    for (std::size_t k = 0; k < kept; ++k) start += static_cast<std::int64_t>(three.messages[k].size());
    EXPECT_EQ(walk.at, start) << length;
    // A message begun and cut off is shown as far as it goes; a cut on a message boundary
    // (or one byte past it) has none.
    const bool begun = static_cast<std::int64_t>(length) >= start + 2;
    ASSERT_EQ(seen.size(), kept + (begun ? 1 : 0)) << length;
    if (begun) {
      EXPECT_FALSE(seen.back().whole);
      EXPECT_EQ(seen.back().end, static_cast<std::int64_t>(length));
    }
  }
  // Bytes that are no packed message.
  PacketWalk walk;
  walk_all(three.header + std::string("\x01\x00xyz", 5), &walk);
  EXPECT_EQ(walk.end, Walk::unknown);
  EXPECT_EQ(walk.at, 58);
}

TEST(PacketWalk, ZeroPaddedDatesAreReadAsWholeFieldsOnlyWhereThatEndsCleanly) {
  // A date written as a 20-byte field padded with zeros reads, as NUL-ended texts, as a
  // message whose texts run one field late, and the packet does not end cleanly.
  const std::string header = encode::packet_header({1, 1}, {2, 2});
  encode::Message m = encode::message_with_text("Body");
  const std::string padded_message = encode::packed_fixed(m) + encode::field("1 Jan 90", 20) + "To" +
                                     std::string(1, '\0') + "From" + std::string(1, '\0') + "Subj" +
                                     std::string(1, '\0') + "Body" + std::string(1, '\0');
  const std::string bytes = header + padded_message + encode::kEnd;
  const PacketWalk chosen = choose_packet_reading(memory(bytes));
  EXPECT_TRUE(chosen.padded_dates);
  EXPECT_EQ(chosen.end, Walk::marker);
  EXPECT_EQ(chosen.messages, 1u);
  PacketWalk walk;
  const std::vector<PackedMessage> seen = walk_all(bytes, &walk, true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].padded_date);
  EXPECT_EQ(seen[0].date.bytes, "1 Jan 90");
  EXPECT_EQ(seen[0].to.bytes, "To");
  // A packet this system wrote is read with NUL-ended texts.
  EXPECT_FALSE(choose_packet_reading(memory(encode::three_message_packet().bytes())).padded_dates);
}

TEST(PacketWalk, HeaderOfTypeTwoAndTypeTwoPlus) {
  std::string h = encode::packet_header({100, 5}, {200, 2});
  PacketHeaderFields f = decode_packet_header(reinterpret_cast<const std::uint8_t*>(h.data()));
  EXPECT_EQ(f.origin, (NodeAddress{100, 5}));
  EXPECT_EQ(f.destination, (NodeAddress{200, 2}));
  EXPECT_EQ(f.type, 2);
  EXPECT_FALSE(f.type2plus);
  EXPECT_EQ(f.password, "");
  // Type 2+: capability word 1 and its swapped copy, zones and points, a point's aux net.
  h.replace(20, 2, encode::u16(-1));
  h.replace(26, 8, "PassWord");
  h.replace(38, 2, encode::u16(100));
  h[40] = 0;
  h[41] = 1;
  h.replace(44, 2, encode::u16(1));
  h.replace(46, 2, encode::u16(2));
  h.replace(48, 2, encode::u16(3));
  h.replace(50, 2, encode::u16(7));
  f = decode_packet_header(reinterpret_cast<const std::uint8_t*>(h.data()));
  EXPECT_TRUE(f.type2plus);
  EXPECT_EQ(f.origin, (NodeAddress{100, 5, 2, 7}));
  EXPECT_EQ(f.destination, (NodeAddress{200, 2, 3, 0}));
  EXPECT_EQ(f.password, "PassWord");
  h[41] = 3;  // the copy disagrees: a plain type 2 header
  EXPECT_FALSE(decode_packet_header(reinterpret_cast<const std::uint8_t*>(h.data())).type2plus);
}

TEST(MessageText, LinesAreCountedAndKeptWithinTheLimits) {
  TextScan scan;
  scan.keep_text = true;
  scan.line_limit = 4;
  scan.lines_limit = 2;
  const std::string text = "AREA:X\nlonger line\r\nthird";
  // Fed a byte at a time: the pieces do not matter.
  for (char c : text) scan_text(scan, reinterpret_cast<const std::uint8_t*>(&c), 1);
  finish_text(scan);
  EXPECT_EQ(scan.length, text.size());
  EXPECT_EQ(scan.lines, 3u);
  EXPECT_EQ(scan.control_lines, 1u);
  ASSERT_EQ(scan.kept.size(), 2u);
  EXPECT_EQ(scan.kept[0].kind, LineKind::area);
  EXPECT_EQ(scan.kept[0].bytes, "AREA");
  EXPECT_TRUE(scan.kept[0].cut);
  EXPECT_EQ(scan.kept[1].bytes, "long");
  EXPECT_EQ(scan.lines_dropped, 1u);
}

}  // namespace fido
