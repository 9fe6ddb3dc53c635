// Packets: header, packed message and appending that keeps the file a packet at every moment.
#include "fido/packet.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace fido {

namespace {

std::tm local_time(int year, int month0, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month0;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// A packet file in a scratch directory, open for reading and writing.
struct PacketOnDisk {
  scratch::Dir dir;
  std::string path = dir / "00c80002.OUT";
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
  explicit PacketOnDisk(const std::string& bytes = "") { set(bytes); }
  ~PacketOnDisk() {
    if (fd >= 0) close(fd);
  }
  // Puts the bytes in the file in place of what it held.
  void set(const std::string& bytes) const {
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  }
  std::string bytes() const { return scratch::read_file(path); }
};

std::string as_string(const PacketHeader& h) { return std::string(h.begin(), h.end()); }

// A packed message of the texts given as bytes, after a fixed part with every address zero.
std::string packed_message(const std::string& texts) {
  encode::Message m;
  m.orig = m.dest = {0, 0};
  return encode::packed_fixed(m) + texts;
}

}  // namespace

TEST(Packet, HeaderFieldsAsWritten) {
  PacketHeader h = make_packet_header({100, 1}, {-1, 5}, local_time(1988, 2, 15, 14, 5, 9));
  EXPECT_EQ(get_i16le(h.data() + kPktOrigNodeOffset), 1);
  EXPECT_EQ(get_i16le(h.data() + kPktDestNodeOffset), 5);
  EXPECT_EQ(get_u16le(h.data() + kPktYearOffset), 1988);
  EXPECT_EQ(get_u16le(h.data() + kPktDayOffset), 15);
  EXPECT_EQ(get_u16le(h.data() + kPktHourOffset), 14);
  EXPECT_EQ(get_u16le(h.data() + kPktMinuteOffset), 5);
  EXPECT_EQ(get_u16le(h.data() + kPktSecondOffset), 9);
  EXPECT_EQ(get_u16le(h.data() + kPktTypeOffset), 2);
  EXPECT_EQ(get_i16le(h.data() + kPktOrigNetOffset), 100);
  EXPECT_EQ(h[kPktDestNetOffset], 0xff);
  EXPECT_EQ(h[kPktDestNetOffset + 1], 0xff);
  EXPECT_EQ(h[kPktProductOffset], 5);
  for (std::size_t i = kPktSerialOffset; i < kPacketHeaderSize; ++i) EXPECT_EQ(h[i], 0) << i;
  EXPECT_EQ(get_u16le(h.data() + kPktBaudOffset), 0);

  // January is month 0, December month 11.
  EXPECT_EQ(get_u16le(make_packet_header({}, {}, local_time(2026, 0, 1, 0, 0, 0)).data() + kPktMonthOffset), 0);
  EXPECT_EQ(get_u16le(make_packet_header({}, {}, local_time(2026, 11, 31, 23, 59, 59)).data() + kPktMonthOffset), 11);
}

TEST(Packet, TypeTwoPlusHeaderNamesZonesAndPoints) {
  const std::tm when = local_time(2026, 4, 1, 12, 0, 0);
  // To a point of another zone: the type-2 fields name its boss, as a type-2 reader needs.
  const PacketHeader h = make_packet_header_2plus({261, 220, 1, 0}, {5020, 999, 2, 7}, when);
  const PacketHeader plain = make_packet_header({261, 220}, {5020, 999}, when);
  for (std::size_t i = 0; i < kPktOrigZoneOffset; ++i) EXPECT_EQ(h[i], plain[i]) << i;
  EXPECT_EQ(get_i16le(h.data() + kPktOrigZoneOffset), 1);
  EXPECT_EQ(get_i16le(h.data() + kPktDestZoneOffset), 2);
  EXPECT_EQ(get_i16le(h.data() + kPktAuxNetOffset), 0);
  // The capability word says type 2+, and its copy holds the same bytes swapped.
  EXPECT_EQ(h[kPktCapabilityCopyOffset], 0x00);
  EXPECT_EQ(h[kPktCapabilityCopyOffset + 1], 0x01);
  EXPECT_EQ(h[kPktProductHighOffset], 0);
  EXPECT_EQ(h[kPktRevisionMinorOffset], 0);
  EXPECT_EQ(h[kPktCapabilityOffset], 0x01);
  EXPECT_EQ(h[kPktCapabilityOffset + 1], 0x00);
  EXPECT_EQ(get_i16le(h.data() + kPktOrigZone2Offset), 1);
  EXPECT_EQ(get_i16le(h.data() + kPktDestZone2Offset), 2);
  EXPECT_EQ(get_i16le(h.data() + kPktOrigPointOffset), 0);
  EXPECT_EQ(get_i16le(h.data() + kPktDestPointOffset), 7);
  for (std::size_t i = kPktProductDataOffset; i < kPacketHeaderSize; ++i) EXPECT_EQ(h[i], 0) << i;

  // From a point: net -1, and the net in AuxNet.
  const PacketHeader p = make_packet_header_2plus({100, 5, 1, 3}, {100, 0, 1, 0}, when);
  EXPECT_EQ(get_i16le(p.data() + kPktOrigNetOffset), -1);
  EXPECT_EQ(get_i16le(p.data() + kPktAuxNetOffset), 100);
  EXPECT_EQ(get_i16le(p.data() + kPktOrigNodeOffset), 5);
  EXPECT_EQ(get_i16le(p.data() + kPktOrigPointOffset), 3);

  // A type-2+ reader gets the full addresses back.
  for (const PacketHeader& made : {h, p}) {
    const PacketHeaderFields f = decode_packet_header(made.data());
    EXPECT_TRUE(f.type2plus);
    EXPECT_EQ(f.product, kProductCode);
  }
  EXPECT_EQ(decode_packet_header(h.data()).destination, (NodeAddress{5020, 999, 2, 7}));
  EXPECT_EQ(decode_packet_header(p.data()).origin, (NodeAddress{100, 5, 1, 3}));
}

TEST(Packet, PasswordFillsItsFieldAndIsNeverCut) {
  const std::tm when = local_time(2026, 4, 1, 12, 0, 0);
  struct Case {
    std::string password;
    bool fits;
    std::string field;
  };
  const Case cases[] = {
      {"", true, std::string(8, '\0')},
      {"SECRET", true, std::string("SECRET\0\0", 8)},
      {"Secret7", true, std::string("Secret7\0", 8)},
      {"EIGHTCHR", true, "EIGHTCHR"},
      {"NINECHARS", false, std::string(8, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    PacketHeader h = make_packet_header_2plus({100, 5, 1, 0}, {100, 0, 1, 0}, when);
    const PacketHeader before = h;
    EXPECT_EQ(set_packet_password(h, c.password), c.fits);
    EXPECT_EQ(std::string(h.begin() + kPktPasswordOffset, h.begin() + kPktPasswordOffset + kPktPasswordSize), c.field);
    for (std::size_t i = 0; i < kPacketHeaderSize; ++i) {
      if (i < kPktPasswordOffset || i >= kPktPasswordOffset + kPktPasswordSize) {
        EXPECT_EQ(h[i], before[i]) << i;
      }
    }
  }
}

TEST(Packet, PackedFixedPartAndTexts) {
  StoredFields fields;
  fields.orig = {100, 1};
  fields.dest = {200, -2};
  fields.attributes = 0xFFFF;
  PackedFixed f = make_packed_fixed(make_stored_header(fields));
  const std::string expected = std::string("\x02\x00\x01\x00\xfe\xff\x64\x00\xc8\x00", 10) + "\x97\xfa" + std::string(2, '\0');
  EXPECT_EQ(std::string(f.begin(), f.end()), expected);

  // All five texts empty: 19 bytes.
  std::string empty;
  for (int i = 0; i < 5; ++i) empty += packed_text("");
  EXPECT_EQ(packed_message(empty).size(), 19u);
  EXPECT_EQ(packed_text(std::string("ab\0cd", 5)), std::string("ab\0", 3));
}

TEST(Packet, NewPacketIsHeaderAndEndMarker) {
  PacketOnDisk file;
  PacketFile p;
  p.fd = file.fd;
  PacketHeader h = make_packet_header({1, 2}, {3, 4}, local_time(2026, 5, 1, 1, 1, 1));
  ASSERT_TRUE(write_new_packet(p, h));
  p.fd = -1;
  EXPECT_EQ(file.bytes(), as_string(h) + std::string(2, '\0'));
  EXPECT_EQ(file.bytes().size(), 60u);
}

TEST(Packet, AppendingKeepsAPacketOnDiskAtEveryStep) {
  PacketOnDisk file;
  PacketFile p;
  p.fd = file.fd;
  PacketHeader h = make_packet_header({1, 2}, {3, 4}, local_time(2026, 5, 1, 1, 1, 1));
  ASSERT_TRUE(write_new_packet(p, h));
  const std::string empty_packet = as_string(h) + std::string(2, '\0');
  const std::string m = packed_message(std::string("date\0to\0from\0subj\0text\0", 23));

  ASSERT_TRUE(append_bytes(p, m.data(), 5));
  ASSERT_TRUE(append_bytes(p, m.data() + 5, m.size() - 5));
  // Before the commit the packet still ends at its old end marker.
  EXPECT_EQ(file.bytes().substr(0, 60), empty_packet);
  ASSERT_TRUE(commit_append(p));
  EXPECT_EQ(file.bytes(), as_string(h) + m + std::string(2, '\0'));

  // A dropped message leaves the packet as it was.
  ASSERT_TRUE(append_bytes(p, m.data(), m.size()));
  abandon_append(p);
  EXPECT_EQ(file.bytes(), as_string(h) + m + std::string(2, '\0'));

  // So does one whose write stopped half-way, even over the end marker.
  ASSERT_TRUE(append_bytes(p, m.data(), 2));
  const std::int64_t marker = p.marker;
  ASSERT_EQ(pwrite(file.fd, "\x02\x00half", 6, marker), 6);
  abandon_append(p);
  EXPECT_EQ(file.bytes(), as_string(h) + m + std::string(2, '\0'));
  EXPECT_EQ(p.cursor, marker);
  p.fd = -1;
}

TEST(Packet, MessagesWrittenTogetherAreByteForByteThoseWrittenOneByOne) {
  PacketHeader h = make_packet_header({1, 2}, {3, 4}, local_time(2026, 5, 1, 1, 1, 1));
  const std::string m1 = packed_message(std::string("d\0t\0f\0s\0first text\0", 20));
  const std::string m2 = packed_message(std::string("\0\0\0\0\0", 5));
  // Parts cut anywhere: the first two bytes of the messages span two parts.
  const std::string both = m1 + m2;
  std::vector<std::string> pieces = {both.substr(0, 1), both.substr(1, 7), "", both.substr(8)};
  std::vector<struct iovec> parts;
  for (std::string& piece : pieces) parts.push_back({piece.data(), piece.size()});

  PacketOnDisk whole;
  PacketFile p;
  p.fd = whole.fd;
  ASSERT_TRUE(write_whole_packet(p, h, parts.data(), parts.size()));
  EXPECT_EQ(whole.bytes(), as_string(h) + both + std::string(2, '\0'));
  EXPECT_EQ(p.marker, static_cast<std::int64_t>(kPacketHeaderSize + both.size()));
  EXPECT_EQ(p.cursor, p.marker);

  // Appended: the same bytes after the old messages, and the packet goes on from there.
  ASSERT_TRUE(append_messages(p, parts.data(), parts.size()));
  EXPECT_EQ(whole.bytes(), as_string(h) + both + both + std::string(2, '\0'));
  ASSERT_TRUE(append_bytes(p, m2.data(), m2.size()));
  ASSERT_TRUE(commit_append(p));
  EXPECT_EQ(whole.bytes(), as_string(h) + both + both + m2 + std::string(2, '\0'));
  p.fd = -1;

  // Fewer than two bytes are no message: the packet stays as it was.
  PacketOnDisk small(as_string(h) + std::string(2, '\0'));
  PacketFile q;
  q.fd = small.fd;
  ASSERT_EQ(find_packet_end(q), PacketEndFound::ok);
  std::string one = "x";
  struct iovec lone = {one.data(), one.size()};
  EXPECT_FALSE(append_messages(q, &lone, 1));
  EXPECT_TRUE(append_messages(q, nullptr, 0));
  EXPECT_EQ(small.bytes(), as_string(h) + std::string(2, '\0'));
  EXPECT_EQ(q.marker, static_cast<std::int64_t>(kPacketHeaderSize));
  q.fd = -1;
}

TEST(Packet, CuttingBackDropsTheMessagesAfterAnOldEndMarker) {
  PacketHeader h = make_packet_header({1, 2}, {3, 4}, local_time(2026, 5, 1, 1, 1, 1));
  const std::string m = packed_message(std::string("d\0t\0f\0s\0text\0", 14));
  PacketOnDisk file(as_string(h) + m + m + std::string(2, '\0'));
  PacketFile p;
  p.fd = file.fd;
  ASSERT_EQ(find_packet_end(p), PacketEndFound::ok);
  ASSERT_TRUE(cut_packet_back(p, static_cast<std::int64_t>(kPacketHeaderSize + m.size())));
  EXPECT_EQ(file.bytes(), as_string(h) + m + std::string(2, '\0'));
  EXPECT_EQ(p.marker, static_cast<std::int64_t>(kPacketHeaderSize + m.size()));
  p.fd = -1;
}

TEST(Packet, ContinuingFindsTheEndMarkerAndCutsWhatFollows) {
  PacketHeader h = make_packet_header({1, 2}, {3, 4}, local_time(2026, 5, 1, 1, 1, 1));
  const std::string head = as_string(h);
  const std::string m1 = packed_message(std::string("d\0t\0f\0s\0x\0", 10));
  const std::string m2 = packed_message(std::string("\0\0\0\0\0", 5));  // ends in zero bytes
  const std::string end(2, '\0');
  // Another program's messages with their short dates as whole 20-byte fields: read as
  // NUL-ended texts, the padding would look like four empty texts and an end marker.
  const std::string p1 = packed_message(std::string("1 Jan 90 1:2", 12) + std::string(8, '\0') + std::string("To\0From\0S\0One\0", 14));
  const std::string p2 = packed_message(std::string("2 Jan 90", 8) + std::string(12, '\0') + std::string("To\0From\0S\0Two\0", 14));
  struct Case {
    const char* what;
    std::string file;
    std::string continued;  // the file after find_packet_end
    std::int64_t marker;
  };
  const std::int64_t after_m1 = static_cast<std::int64_t>(head.size() + m1.size());
  const Case cases[] = {
      {"ended", head + m1 + end, head + m1 + end, after_m1},
      {"stopped before committing", head + m1 + end + m2.substr(2) + end, head + m1 + end, after_m1},
      {"cut in a message", head + m1 + m2.substr(0, 9), head + m1 + end, after_m1},
      {"cut in a text", head + m1 + m2.substr(0, 16), head + m1 + end, after_m1},
      {"cut after a message", head + m1, head + m1 + end, after_m1},
      {"dates padded to 20 bytes", head + p1 + p2 + end, head + p1 + p2 + end,
       static_cast<std::int64_t>(head.size() + p1.size() + p2.size())},
      {"zero bytes after the end marker", head + p1 + end + std::string(18, '\0'), head + p1 + end,
       static_cast<std::int64_t>(head.size() + p1.size())},
      {"no packet we know", head + std::string("\x07\x00xyz", 5) + end, head + std::string("\x07\x00xyz", 5) + end,
       static_cast<std::int64_t>(head.size() + 5)},
  };
  for (const Case& c : cases) {
    PacketOnDisk file(c.file);
    PacketFile p;
    p.fd = file.fd;
    ASSERT_EQ(find_packet_end(p), PacketEndFound::ok) << c.what;
    EXPECT_EQ(file.bytes(), c.continued) << c.what;
    EXPECT_EQ(p.marker, c.marker) << c.what;
    p.fd = -1;
  }
  // Shorter than a header and end marker: no packet.
  PacketOnDisk file(head.substr(0, 59));
  PacketFile p;
  p.fd = file.fd;
  EXPECT_EQ(find_packet_end(p), PacketEndFound::too_short);
  p.fd = -1;
}

TEST(Packet, EveryCutOfAThreeMessagePacketKeepsTheWholeMessagesBeforeIt) {
  const encode::PacketPieces three = encode::three_message_packet();
  const std::string whole = three.bytes();
  const encode::PacketPieces into = encode::one_message_packet();  // the cut one is appended to it
  PacketOnDisk file, from, to;
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    const std::string cut = whole.substr(0, length);
    const std::vector<std::string> kept = three.whole_within(length);
    std::int64_t kept_end = static_cast<std::int64_t>(encode::kPacketHeaderSize);
    for (const std::string& m : kept) kept_end += static_cast<std::int64_t>(m.size());

    // Walking stops at the first message cut off, or at the end marker of the whole packet.
    file.set(cut);
    std::int64_t at = -1;
    if (length == whole.size()) {
      EXPECT_EQ(walk_packet(file.fd, &at), Walk::marker);
    } else {
      EXPECT_EQ(walk_packet(file.fd, &at), Walk::no_marker) << length;
    }
    EXPECT_EQ(at, kept_end) << length;

    // Continuing the packet: its whole messages, then the end marker.
    PacketFile p;
    p.fd = file.fd;
    if (length < kEmptyPacketSize) {
      EXPECT_EQ(find_packet_end(p), PacketEndFound::too_short) << length;
      EXPECT_EQ(file.bytes(), cut) << length;
    } else {
      EXPECT_EQ(find_packet_end(p), PacketEndFound::ok) << length;
      EXPECT_EQ(file.bytes(), encode::packet(three.header, kept)) << length;
      EXPECT_EQ(p.marker, kept_end) << length;
    }
    p.fd = -1;

    // Appending the cut packet to another: only its whole messages go, and the other stays a
    // packet that walks to its end marker.
    from.set(cut);
    to.set(into.bytes());
    PacketFile q;
    q.fd = to.fd;
    ASSERT_EQ(find_packet_end(q), PacketEndFound::ok);
    EXPECT_TRUE(append_packet_messages(q, from.fd)) << length;
    const std::string expected = into.with_appended(kept);
    EXPECT_EQ(to.bytes(), expected) << length;
    EXPECT_EQ(walk_packet(to.fd, &at), Walk::marker) << length;
    EXPECT_EQ(at, static_cast<std::int64_t>(expected.size() - kEndMarkerSize)) << length;
    EXPECT_EQ(from.bytes(), cut) << length;
    q.fd = -1;
  }
}

}  // namespace fido
