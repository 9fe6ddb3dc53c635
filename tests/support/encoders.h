// Byte encoders of the node's file formats for tests: the parameter file, stored messages,
// packed messages and packets, compiled nodelist records and the user record, each written
// field by field here, apart from the formats library, so that a test of a reader or a writer
// never checks the code against itself. Also the few readers a test needs to look into what
// a program wrote.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace encode {

// 16-bit numbers, low byte first; signed values go in as their 16-bit two's complement.
std::string u16(int v);
int i16_at(const std::string& s, std::size_t at);  // signed
// A text in a field of the width: cut to the width, the rest zero bytes.
std::string field(const std::string& text, std::size_t width);
// The text of the field at the offset: up to its first NUL or its width.
std::string text_at(const std::string& s, std::size_t at, std::size_t width);

struct Address {
  int net = 0;
  int node = 0;
};

// The host's parameter file: version byte, 300 other bytes, then up to 15 (node, net) own
// addresses, zero-filled to the size.
std::string parameter_file(const std::vector<Address>& own, int version = 14, std::size_t size = 361);

// Attribute bits of stored and packed messages.
enum : int {
  kCrash = 0x0002,
  kSent = 0x0008,
  kFileAttached = 0x0010,
  kInTransit = 0x0020,
  kOrphan = 0x0040,
  kKillSent = 0x0080,
  kLocal = 0x0100,
  kHold = 0x0200,
  kBit10 = 0x0400,
  kFileRequest = 0x0800,
  kIsReturnReceipt = 0x2000,
  kFileUpdateReq = 0x8000,
};

struct Message {
  std::string from = "Sysop";
  std::string to = "Someone";
  std::string subject = "Hello";
  std::string date = "15 Mar 88  14:05:09";
  bool numeric_date = false;  // 0xFF in the date field's last byte
  Address orig{100, 1};
  Address dest{200, 2};
  int attributes = 0;
  std::string text = "Text of the message.\r";
};

// The stored header alone (190 bytes): the three names, the date, the addresses and the
// attribute word; every other byte zero.
std::string stored_header(const Message& m);
// The stored message file: header, text and its NUL.
std::string stored_message(const Message& m);
// The attribute word of a stored message file.
int stored_attributes(const std::string& file);

constexpr std::size_t kPacketHeaderSize = 58;
// A packet's end marker.
inline const std::string kEnd(2, '\0');

// The 14-byte fixed part of the packed form of a message: type 2, the addresses, the
// attribute word less the bits a packed message does not carry, cost 0.
std::string packed_fixed(const Message& m);
// The packed form of a message: fixed part and the five texts (date, to, from, subject,
// text), each up to its first NUL and then one NUL.
std::string packed_message(const Message& m, const std::string& date, const std::string& subject);
std::string packed_message(const Message& m);

// A packet header from orig to dest: type 2, the addresses, every other byte zero.
std::string packet_header(Address orig, Address dest);
// A header of 58 bytes of one value, for packets whose header no one reads.
std::string filler_header(char tag);
// A packet: the header, the packed messages, the end marker.
std::string packet(const std::string& header, const std::vector<std::string>& messages = {});

// A packet by its pieces, for tests that cut it short.
struct PacketPieces {
  std::string header;
  std::vector<std::string> messages;
  std::string bytes() const;  // the packet: header, messages, end marker
  // The packet with more messages after its own.
  std::string with_appended(const std::vector<std::string>& more) const;
  // The messages that lie whole within the packet's first length bytes.
  std::vector<std::string> whole_within(std::size_t length) const;
};
// A packet from 100/1 to 200/2 with three messages as this system writes them, the second
// with every text empty, so that it ends in zero bytes.
PacketPieces three_message_packet();
// A packet from 100/1 to 200/2 with one message, for others to be appended to.
PacketPieces one_message_packet();

// A message between no addresses, with short texts and the text given.
Message message_with_text(const std::string& text);

// A packet's header fields that do not depend on the clock, as read back.
struct PacketHeader {
  Address orig, dest;
  int year = 0, month = 0, day = 0, type = 0, product = 0;
  bool rest_zero = false;  // baud, serial, password, zones and fill all zero
};
PacketHeader read_packet_header(const std::string& packet);
// The part of a packet after its header.
std::string packet_body(const std::string& packet);
// Where a packet's whole packed messages end, each read as its fixed part and five NUL-ended
// texts: at its end marker, or where a message is cut off.
std::size_t messages_end(const std::string& packet);

// One entry of a compiled nodelist.
struct NodeRecord {
  int node = 0, net = 0, cost = 0, baud = 0;
  std::string name, phone;
  std::string city;  // revision 5: the whole 40-byte field may be given (password marks)
  int hub = 0;       // revision 6
  int flags = 0;     // revision 6
};
// The index file (4 bytes an entry: node, net) and the record file (108 bytes an entry in
// revision 5, 128 in revision 6) of a compiled list of these entries, after the header entry
// that NIMBnode puts first.
std::string index_file(int revision, const std::vector<NodeRecord>& records);
std::string record_file(int revision, const std::vector<NodeRecord>& records);

// The host's 180-byte user record for a name and password already title-cased.
std::string user_record(const std::string& name, const std::string& password);

// The check value of a raw nodelist: CRC-16, polynomial 0x1021, initial value 0, over the
// lines after the header, each followed by CR LF.
unsigned raw_nodelist_crc(const std::vector<std::string>& lines);
// A raw nodelist in its standard form: the header with " : nnnnn" (the CRC) after it, the
// lines, each ended by CR LF, and a final Ctrl-Z.
std::string raw_nodelist(const std::string& header, const std::vector<std::string>& lines);

}  // namespace encode
