// Packets: the 58-byte header, packed messages and the end marker.
//
// A packet is its header, any number of packed messages, and the end marker (two zero
// bytes). Header as written when a packet is made:
//
// Offset Width Field
//   0     2    origin node           (primary address)
//   2     2    destination node
//   4     2    year                  (four digits)
//   6     2    month                 (0 to 11, January is 0)
//   8     2    day                   (1 to 31)
//  10     2    hour
//  12     2    minute
//  14     2    second
//  16     2    baud                  (0)
//  18     2    packet type           (2)
//  20     2    origin net
//  22     2    destination net
//  24     1    product code          (5)
//  25     1    serial number         (0)
//  26     8    password              (zero bytes)
//  34     2    origin zone           (0)
//  36     2    destination zone      (0)
//  38    20    fill                  (zero bytes)
//
// The type-2+ form (written when the own zone is known, and by other software) keeps every
// field above where a type-2 reader looks for it and fills part of the fill; a capability word
// and a byte-swapped copy of it that agree and have the type 2+ bit tell a reader so:
//  20     2    origin net            (-1 when the origin is a point)
//  26     8    password              (the link's packet password, zero-padded)
//  34     2    origin zone
//  36     2    destination zone
//  38     2    auxiliary net         (the origin net of a point, else 0)
//  40     2    capability word copy  (high byte first: 0x00 0x01)
//  42     1    product code, high byte (0)
//  43     1    revision, minor       (0)
//  44     2    capability word       (0x0001: type 2+)
//  46     2    origin zone
//  48     2    destination zone
//  50     2    origin point
//  52     2    destination point
//  54     4    product data          (zero bytes)
//
// A packed message is a 14-byte fixed part and five texts, each written as its characters
// up to its first NUL followed by exactly one NUL: date, to user, from user, subject, text.
//
// Offset Width Field
//   0     2    message type          (2)
//   2     2    origin node
//   4     2    destination node
//   6     2    origin net
//   8     2    destination net
//  10     2    attribute word        (stored word less Sent, InTransit, Orphan, Local, bit 10)
//  12     2    cost                  (0)
#pragma once

#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/file_io.h"
#include "fido/node_address.h"
#include "fido/stored_message.h"

namespace fido {

constexpr std::size_t kPacketHeaderSize = 58;
constexpr std::size_t kPktOrigNodeOffset = 0;
constexpr std::size_t kPktDestNodeOffset = 2;
constexpr std::size_t kPktYearOffset = 4;
constexpr std::size_t kPktMonthOffset = 6;
constexpr std::size_t kPktDayOffset = 8;
constexpr std::size_t kPktHourOffset = 10;
constexpr std::size_t kPktMinuteOffset = 12;
constexpr std::size_t kPktSecondOffset = 14;
constexpr std::size_t kPktBaudOffset = 16;
constexpr std::size_t kPktTypeOffset = 18;
constexpr std::size_t kPktOrigNetOffset = 20;
constexpr std::size_t kPktDestNetOffset = 22;
constexpr std::size_t kPktProductOffset = 24;
constexpr std::size_t kPktSerialOffset = 25;
constexpr std::size_t kPktPasswordOffset = 26;
constexpr std::size_t kPktOrigZoneOffset = 34;
constexpr std::size_t kPktDestZoneOffset = 36;
constexpr std::size_t kPktFillOffset = 38;
constexpr std::size_t kPktPasswordSize = 8;
constexpr std::size_t kPktAuxNetOffset = 38;
constexpr std::size_t kPktCapabilityCopyOffset = 40;
constexpr std::size_t kPktProductHighOffset = 42;
constexpr std::size_t kPktRevisionMinorOffset = 43;
constexpr std::size_t kPktCapabilityOffset = 44;
constexpr std::size_t kPktOrigZone2Offset = 46;
constexpr std::size_t kPktDestZone2Offset = 48;
constexpr std::size_t kPktOrigPointOffset = 50;
constexpr std::size_t kPktDestPointOffset = 52;
constexpr std::size_t kPktProductDataOffset = 54;
constexpr std::uint16_t kPacketType = 2;
constexpr std::uint8_t kProductCode = 5;
constexpr std::uint16_t kCapabilityType2Plus = 0x0001;
constexpr std::int16_t kPointOrigNet = -1;

constexpr std::size_t kEndMarkerSize = 2;
constexpr std::array<std::uint8_t, kEndMarkerSize> kEndMarker = {0, 0};
// The smallest packet: a header and the end marker.
constexpr std::size_t kEmptyPacketSize = kPacketHeaderSize + kEndMarkerSize;

constexpr std::size_t kPackedFixedSize = 14;
constexpr std::size_t kPmTypeOffset = 0;
constexpr std::size_t kPmOrigNodeOffset = 2;
constexpr std::size_t kPmDestNodeOffset = 4;
constexpr std::size_t kPmOrigNetOffset = 6;
constexpr std::size_t kPmDestNetOffset = 8;
constexpr std::size_t kPmAttributeOffset = 10;
constexpr std::size_t kPmCostOffset = 12;
constexpr std::uint16_t kPackedMessageType = 2;

using PacketHeader = std::array<std::uint8_t, kPacketHeaderSize>;
using PackedFixed = std::array<std::uint8_t, kPackedFixedSize>;

// A packet header's fields as read.
struct PacketHeaderFields {
  NodeAddress origin, destination;  // zones from the header (0: not given); points of type 2+
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // month 0 to 11
  int baud = 0;
  int type = 0;
  int product = 0;         // the low byte; with type 2+ the high byte too
  int serial = 0;          // serial number (type 2+: the major revision)
  std::string password;    // up to its first NUL, at most 8 bytes
  bool type2plus = false;  // the capability word and its copy agree and have the type 2+ bit
  int capability = 0;
  int revision_minor = 0;  // type 2+
};

// Decodes the kPacketHeaderSize bytes of a packet header.
PacketHeaderFields decode_packet_header(const std::uint8_t* bytes);

// The header of a new packet from origin to destination made at the given local time.
PacketHeader make_packet_header(NodeAddress origin, NodeAddress destination, const std::tm& local);

// The header of a new packet in the type-2+ form: zones and points of both ends as given
// (an origin that is a point has its net in AuxNet and -1 as its net).
PacketHeader make_packet_header_2plus(NodeAddress origin, NodeAddress destination, const std::tm& local);

// Puts a packet password into the header's 8-byte field, zero-padded. False, with the header
// unchanged, for a password longer than the field: a password is never cut.
bool set_packet_password(PacketHeader& header, std::string_view password);

// The fixed part of the packed message for a stored header.
PackedFixed make_packed_fixed(const StoredHeader& h);

// The packed form of a text: its bytes up to the first NUL, then one NUL.
std::string packed_text(std::string_view text);

// The packed message's fixed part and header texts (date, to user, from user, subject) for a
// stored header, with the subject given in place of the stored one.
std::string packed_head(const StoredHeader& h, std::string_view subject);

// One packet file open for appending. The file on disk is a complete packet at every moment:
// a packed message is written after the end marker and followed by a new end marker, and only
// then are its first two bytes written over the old end marker (commit_append). A run stopped
// half-way leaves the packet as it was, with some bytes after its end marker that readers of
// packets never reach and that the next continuation cuts off.
struct PacketFile {
  int fd = -1;
  std::string path;           // as built (holding area and name)
  NodeAddress address;        // the destination
  char flavour = 0;           // the packet's flavour letter
  std::int64_t marker = 0;    // offset of the end marker: where the next message starts
  std::int64_t cursor = 0;    // where the next appended byte goes (from marker on)
  std::array<std::uint8_t, kEndMarkerSize> held{};  // the appended bytes that go over the marker
};

inline bool packet_is_open(const PacketFile& p) { return p.fd >= 0; }

// A packet as this run closed it, ending in its end marker: the file's identity, length and
// last change, and where that marker is. A packet found exactly so again is continued there
// without walking it; any change to the file makes it walked as usual.
struct PacketEnd {
  std::string path;
  io::FileIdentity file;  // with its change time: a write by anyone since shows
  std::int64_t marker = 0;
};

// Makes a new packet file of a header and the end marker on an open, empty descriptor.
bool write_new_packet(PacketFile& p, const PacketHeader& header);

// How a packet's packed messages end, as walked from the header on.
enum class Walk { marker, no_marker, unknown, error };

// Walks the packed messages of the packet open at fd from the header on. Sets *at to the
// offset of the end marker (marker), of the first message that is cut off or of the end of
// the file (no_marker), or of the first bytes that are no packed message (unknown).
Walk walk_packet(int fd, std::int64_t* at);

enum class PacketEndFound { ok, too_short, error };

// Finds the end marker of an existing packet: walks its packed messages from the header to
// the end marker, cuts off whatever follows it, and puts back an end marker where a packet
// stops without one. A file that is no packet this system can walk keeps its bytes and is
// continued over its last two bytes. error (errno set) when the file cannot be read or
// repaired; too_short for a file shorter than a header and an end marker.
PacketEndFound find_packet_end(PacketFile& p);

// Writes a new packet whole on an open, empty descriptor with one gathered write: the header,
// the packed messages given as parts one after the other, the end marker.
bool write_whole_packet(PacketFile& p, const PacketHeader& header, const struct iovec* parts, std::size_t count);

// Appends whole packed messages, given as parts one after the other, as one message is
// appended: one gathered write after the end marker (the messages less their first two bytes,
// then a new end marker), then those two bytes over the old marker. On failure the packet is
// cut back to its end marker.
bool append_messages(PacketFile& p, const struct iovec* parts, std::size_t count);

// Appends bytes to the message being written after the end marker.
bool append_bytes(PacketFile& p, const void* data, std::size_t size);
// Finishes the message being written: new end marker, then its first bytes over the old one.
bool commit_append(PacketFile& p);
// Drops the message being written: the packet is cut back to its end marker, which is
// written again.
void abandon_append(PacketFile& p);

// Cuts the packet back to an end marker it had before (at marker): the messages appended
// since go, and the end marker is written there again. False (errno set) when it could not.
bool cut_packet_back(PacketFile& p, std::int64_t marker);

// The destination in a packet's header.
NodeAddress packet_destination(const PacketHeader& header);

// Closes the packet; it ends with its end marker.
bool close_packet_file(PacketFile& p);

// Appends the messages of the other packet open at in (its header dropped) to the open
// packet, which is positioned on its end marker. Only whole messages go: bytes after the
// other packet's end marker, or a message cut off, are left out. On failure the packet is
// cut back to where it was.
bool append_packet_messages(PacketFile& packet, int in);

}  // namespace fido
