// A node's packet: creating with a header, continuing over the end marker, placing a new one.
#include "mailmgr/current_packet.h"
#include "mailmgr/packing_commit.h"

#include <sys/uio.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "fido/holding_names.h"
#include "tests/support/encoders.h"
#include "tests/support/output.h"
#include "tests/support/scratch.h"

namespace zarv {

using namespace fido;

namespace {

// A holding area in a scratch directory.
struct Holding {
  // The scratch directory must stay declared before dir, since dir is built from its path; the
  // trailing slash lets names be joined on directly.
  scratch::Dir area;
  std::string dir = area.path + "/";
  std::string read(const std::string& name) const { return scratch::read_file(dir + name); }
  void write(const std::string& name, const std::string& bytes) const { scratch::write_file(dir + name, bytes); }
};

// A packet of one message with every text empty, written by other software.
std::string packet_of_others() {
  encode::Message m;
  m.orig = m.dest = {257, 257};
  m.from = m.to = m.subject = m.date = m.text = "";
  return encode::packet(encode::filler_header('\x11'), {encode::packed_message(m)});
}

}  // namespace

// With the holding area's listing empty, the first open makes and places a new packet, and the
// second finds it and continues it.
TEST(CurrentPacket, CreatesThenContinues) {
  Holding h;
  ZarvState state;
  state.settings.holding_area = h.dir;
  state.params.primary = {100, 1};
  const output::Written shown = output::capture([&] {
    // Net -1 is shown through "%4d/%-4d" as "  -1/5   ", the crash flavour adding " (CRASH)"; the
    // opens print nothing, as the captured output shows.
    show_packet(state, kFlavourCrash, {-1, 5});
    EXPECT_TRUE(open_packet(state, kFlavourCrash, {-1, 5}));
    close_packet(state);
    // The close before this open remembered the packet, whose size (60) equals its marker plus the
    // end marker (58 + 2), so the remembered marker is reused without walking the file.
    EXPECT_FALSE(open_packet(state, kFlavourCrash, {-1, 5}));
    EXPECT_EQ(state.packet.file.marker, 58);
    // Opening another packet closes the current one.
    EXPECT_TRUE(open_packet(state, kFlavourNormal, {-1, 5}));
    close_packet(state);
  });
  EXPECT_EQ(shown.out, " ... To:   -1/5    (CRASH)");
  // close_packet leaves the state's packet reset, with no descriptor.
  EXPECT_EQ(state.packet.file.fd, -1);

  // Net -1 is named ffff through "%04x", and the crash flavour gives the CUT extension; the normal
  // packet opened after it is the OUT one, checked below.
  const std::string packet = h.read("ffff0005.CUT");
  ASSERT_EQ(packet.size(), 60u);
  const auto* b = reinterpret_cast<const std::uint8_t*>(packet.data());
  // Zones are not known here, so the header is the plain type 2 one, from params.primary: net 100,
  // node 1.
  EXPECT_EQ(get_i16le(b + kPktOrigNodeOffset), 1);
  EXPECT_EQ(get_i16le(b + kPktOrigNetOffset), 100);
  EXPECT_EQ(get_i16le(b + kPktDestNodeOffset), 5);
  EXPECT_EQ(get_i16le(b + kPktDestNetOffset), -1);
  // A packet with no messages is the 58 header bytes followed by the two-byte end marker.
  EXPECT_EQ(packet.substr(58), std::string(2, '\0'));
  EXPECT_EQ(h.read("ffff0005.OUT").size(), 60u);
}

TEST(CurrentPacket, ContinuesAPacketFoundInAnotherLetterCase) {
  Holding h;
  const std::string old = packet_of_others();
  // The name is listed in lower case; the open finds and continues this file rather than making
  // 00640005.OUT beside it.
  h.write("00640005.out", old);
  ZarvState state;
  state.settings.holding_area = h.dir;
  EXPECT_FALSE(open_packet(state, kFlavourNormal, {100, 5}));
  EXPECT_EQ(state.packet.file.marker, static_cast<std::int64_t>(old.size() - 2));
  close_packet(state);
  // Nothing was appended, so the cursor still equals the marker and closing leaves the other
  // program's bytes untouched.
  EXPECT_EQ(h.read("00640005.out"), old);
  EXPECT_FALSE(std::filesystem::exists(h.dir + "00640005.OUT"));
}

TEST(CurrentPacket, AFileTooShortForAPacketIsBegunAnew) {
  Holding h;
  // Thirty bytes are too short for a header and an end marker, so find_packet_end reports
  // too_short and the file is begun anew in place, which counts as created.
  h.write("00640005.HUT", std::string(30, 'x'));
  ZarvState state;
  state.settings.holding_area = h.dir;
  EXPECT_TRUE(open_packet(state, kFlavourHold, {100, 5}));
  close_packet(state);
  const std::string packet = h.read("00640005.HUT");
  ASSERT_EQ(packet.size(), 60u);
  EXPECT_EQ(packet[kPktTypeOffset], 2);
}

// Remembered ends are matched by path and file identity; a size change or a new file under the
// name makes the open walk the packet again.
TEST(CurrentPacket, APacketChangedSinceThisRunClosedItIsWalkedAgain) {
  Holding h;
  ZarvState state;
  state.settings.holding_area = h.dir;
  EXPECT_TRUE(open_packet(state, kFlavourNormal, {100, 5}));
  close_packet(state);
  EXPECT_FALSE(open_packet(state, kFlavourNormal, {100, 5}));
  EXPECT_EQ(state.packet.file.marker, 58);
  close_packet(state);
  // Another writer leaves a torn message after the end marker: it is found and cut off.
  h.write("00640005.OUT", h.read("00640005.OUT") + std::string("\x02\x00\x05", 3));
  EXPECT_FALSE(open_packet(state, kFlavourNormal, {100, 5}));
  EXPECT_EQ(state.packet.file.marker, 58);
  close_packet(state);
  EXPECT_EQ(h.read("00640005.OUT").size(), 60u);
  // ... and one that replaces the packet by a longer one is continued at that one's end.
  const std::string other = packet_of_others();
  h.write("00640005.new", other);
  std::filesystem::remove(h.dir + "00640005.OUT");
  // The rename puts a different, longer file under the name, so the remembered end no longer
  // matches it.
  std::filesystem::rename(h.dir + "00640005.new", h.dir + "00640005.OUT");
  EXPECT_FALSE(open_packet(state, kFlavourNormal, {100, 5}));
  EXPECT_EQ(state.packet.file.marker, static_cast<std::int64_t>(other.size() - 2));
  close_packet(state);
}

// The parts of one packed message.
struct OneMessage {
  std::string bytes;
  struct iovec part;
  OneMessage() {
    encode::Message m;
    m.text = "new";
    bytes = encode::packed_message(m);
    part = {bytes.data(), bytes.size()};
  }
};

TEST(NodePacket, ANewPacketIsWrittenWholeUnderATemporaryNameThenPlaced) {
  Holding h;
  ZarvState state;
  state.settings.holding_area = h.dir;
  state.params.primary = {100, 1};
  NodePacket packet;
  const output::Written shown = output::capture([&] {
    // No file has the name, so open_node_packet makes only the temporary, empty, and prints
    // nothing.
    EXPECT_EQ(open_node_packet(state, packet, kFlavourCrash, {100, 5}), PacketOpened::created);
  });
  EXPECT_EQ(shown.out, "");
  // Nothing under the packet's name, an empty temporary the mailer ignores.
  EXPECT_EQ(scratch::list_dir(h.dir), std::vector<std::string>{packet.temporary.substr(h.dir.size())});
  EXPECT_TRUE(is_in_progress_name(packet.temporary.substr(h.dir.size())));
  EXPECT_EQ(h.read(packet.temporary.substr(h.dir.size())), "");
  const OneMessage m;
  // The packet was never started, so the header, the message and the end marker go out in one
  // whole write.
  ASSERT_TRUE(write_node_messages(packet, &m.part, 1));
  std::int64_t moved_by = -1;
  // The name was still free, so the temporary takes it and no offsets move.
  ASSERT_TRUE(place_node_packet(packet, &moved_by));
  EXPECT_EQ(moved_by, 0);
  EXPECT_TRUE(close_node_packet(packet));
  EXPECT_EQ(scratch::list_dir(h.dir), std::vector<std::string>{"00640005.CUT"});
  EXPECT_EQ(encode::packet_body(h.read("00640005.CUT")), m.bytes + encode::kEnd);

  // Opened again it is continued, and a packet opened for nothing is left as it was.
  const output::Written again = output::capture([&] {
    // A continued packet opened in place gets no temporary, so closing it neither writes nor
    // renames anything.
    EXPECT_EQ(open_node_packet(state, packet, kFlavourCrash, {100, 5}), PacketOpened::continued);
  });
  EXPECT_EQ(again.out, "");
  EXPECT_TRUE(packet.temporary.empty());
  EXPECT_TRUE(close_node_packet(packet));
  EXPECT_EQ(encode::packet_body(h.read("00640005.CUT")), m.bytes + encode::kEnd);
}

TEST(NodePacket, APacketMadeByAnotherProgramMeanwhileGetsTheMessages) {
  Holding h;
  ZarvState state;
  state.settings.holding_area = h.dir;
  NodePacket packet;
  ASSERT_EQ(open_node_packet(state, packet, kFlavourNormal, {100, 5}), PacketOpened::created);
  const OneMessage m;
  ASSERT_TRUE(write_node_messages(packet, &m.part, 1));
  // Another program makes the packet after its name was found free.
  const std::string other = packet_of_others();
  h.write("00640005.OUT", other);
  std::int64_t moved_by = -1;
  // Giving the name fails with EEXIST, so the messages are appended to the other program's packet
  // at its end marker.
  ASSERT_TRUE(place_node_packet(packet, &moved_by));
  // The messages moved from just after this packet's header to the other packet's marker:
  // other.size() - 2 - kPacketHeaderSize.
  EXPECT_EQ(moved_by, static_cast<std::int64_t>(other.size() - 2 - kPacketHeaderSize));
  EXPECT_TRUE(close_node_packet(packet));
  EXPECT_EQ(scratch::list_dir(h.dir), std::vector<std::string>{"00640005.OUT"});
  EXPECT_EQ(h.read("00640005.OUT"), other.substr(0, other.size() - 2) + m.bytes + encode::kEnd);
}

TEST(NodePacket, APacketOpenedForMessagesThatAllFailedIsMadeEmpty) {
  Holding h;
  ZarvState state;
  state.settings.holding_area = h.dir;
  NodePacket packet;
  ASSERT_EQ(open_node_packet(state, packet, kFlavourHold, {100, 5}), PacketOpened::created);
  // close_node_packet starts the unwritten packet (header and end marker) before placing it, so
  // the name still gets a packet.
  EXPECT_TRUE(close_node_packet(packet));
  EXPECT_EQ(scratch::list_dir(h.dir), std::vector<std::string>{"00640005.HUT"});
  EXPECT_EQ(h.read("00640005.HUT").size(), kEmptyPacketSize);
}

// A state whose message path and holding area are the scratch directory.
void use_holding(ZarvState& state, const Holding& h) {
  state.settings.holding_area = h.dir;
  state.settings.message_path = h.dir;
}

TEST(NodePacket, PackingWritesInACopyThatTheCommitPutsInPlace) {
  Holding h;
  ZarvState state;
  use_holding(state, h);
  state.params.primary = {100, 1};
  NodePacket packet;
  // In-copy opening of a name that does not exist makes a new temporary, as in-place opening does.
  EXPECT_EQ(open_node_packet(state, packet, kFlavourCrash, {100, 5}, PacketCopy::in_copy), PacketOpened::created);
  const std::string temporary = packet.temporary.substr(h.dir.size());
  const OneMessage m;
  ASSERT_TRUE(write_node_messages(packet, &m.part, 1));
  EXPECT_TRUE(hand_to_commit(packet, state.commit));
  // Until commit_packing runs, only the temporary exists, so a mailer never sees the packet half
  // written.
  EXPECT_EQ(scratch::list_dir(h.dir), std::vector<std::string>{temporary});
  commit_packing(state);
  EXPECT_EQ(scratch::list_dir(h.dir), std::vector<std::string>{"00640005.CUT"});
  EXPECT_EQ(encode::packet_body(h.read("00640005.CUT")), m.bytes + encode::kEnd);

  // Continued, the packet stays as the mailer knows it until the commit.
  EXPECT_EQ(open_node_packet(state, packet, kFlavourCrash, {100, 5}, PacketCopy::in_copy), PacketOpened::continued);
  ASSERT_TRUE(write_node_messages(packet, &m.part, 1));
  EXPECT_TRUE(hand_to_commit(packet, state.commit));
  // The packet under its own name still holds only the first message while the copy waits for the
  // commit.
  EXPECT_EQ(encode::packet_body(h.read("00640005.CUT")), m.bytes + encode::kEnd);
  commit_packing(state);
  EXPECT_EQ(scratch::list_dir(h.dir), std::vector<std::string>{"00640005.CUT"});
  EXPECT_EQ(encode::packet_body(h.read("00640005.CUT")), m.bytes + m.bytes + encode::kEnd);
}

TEST(NodePacket, APacketMadeByAnotherProgramBeforeTheCommitGetsTheMessages) {
  Holding h;
  ZarvState state;
  use_holding(state, h);
  NodePacket packet;
  EXPECT_EQ(open_node_packet(state, packet, kFlavourNormal, {100, 5}, PacketCopy::in_copy), PacketOpened::created);
  const OneMessage m;
  ASSERT_TRUE(write_node_messages(packet, &m.part, 1));
  EXPECT_TRUE(hand_to_commit(packet, state.commit));
  const std::string other = packet_of_others();
  // The packet appears after its name was found free but before the commit, and the test expects
  // the commit to append the messages to it.
  h.write("00640005.OUT", other);
  commit_packing(state);
  EXPECT_EQ(scratch::list_dir(h.dir), std::vector<std::string>{"00640005.OUT"});
  EXPECT_EQ(h.read("00640005.OUT"), other.substr(0, other.size() - 2) + m.bytes + encode::kEnd);
}

}  // namespace zarv
