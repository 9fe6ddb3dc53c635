// Byte encoders of the node's file formats for tests.
#include "tests/support/encoders.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace encode {

// The cast keeps the low 16 bits: -1 is written FF FF, and 70000 wraps to 4464, written 70 11.
std::string u16(int v) {
  const auto bits = static_cast<std::uint16_t>(v);
  return std::string{static_cast<char>(bits & 0xff), static_cast<char>(bits >> 8)};
}

namespace {

// Overwrites two bytes in place, so the size is unchanged; at must lie at least two bytes before
// the end.
void put16(std::string& s, std::size_t at, int v) { s.replace(at, 2, u16(v)); }

std::string index_entry(const NodeRecord& r) { return u16(r.node) + u16(r.net); }

// Four words, then fields of 20, 40 and 40 bytes: 8 + 100 = 108 bytes.
std::string record_rev5(const NodeRecord& r) {
  return u16(r.node) + u16(r.net) + u16(r.cost) + u16(r.baud) + field(r.name, 20) + field(r.phone, 40) +
         field(r.city, 40);
}

// 8 + 35 + 40 + 30 bytes, 7 zero bytes, then cost again, hub, a zero word and flags: 128 bytes.
std::string record_rev6(const NodeRecord& r) {
  return u16(r.node) + u16(r.net) + u16(r.cost) + u16(r.baud) + field(r.name, 35) + field(r.phone, 40) +
         field(r.city, 30) + std::string(7, '\0') + u16(r.cost) + u16(r.hub) + u16(0) + u16(r.flags);
}

// The entry written first in both revisions: the node holds the revision number and the net -1,
// stored FF FF.
NodeRecord header_record(int revision) {
  NodeRecord h;
  h.node = revision;
  h.net = -1;
  h.name = "Nimb";
  h.phone = revision == 6 ? "! Rev.6" : "! Rev.5";
  h.city = "from The KILN of Tevisk";
  return h;
}

}  // namespace

// Low byte first, then read as signed: FF FF gives -1 and 00 80 gives -32768; both bytes must
// exist.
int i16_at(const std::string& s, std::size_t at) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8)));
}

std::string field(const std::string& text, std::size_t width) {
  // Cut first, then padded, so a longer text loses its tail and a shorter one gets NULs.
  std::string s = text.substr(0, width);
  s.resize(width, '\0');
  return s;
}

std::string text_at(const std::string& s, std::size_t at, std::size_t width) {
  // A field running past the end comes back shorter; an offset past the size makes substr throw
  // out_of_range.
  std::string f = s.substr(at, width);
  return f.substr(0, f.find('\0'));
}

std::string parameter_file(const std::vector<Address>& own, int version, std::size_t size) {
  // Built at least 361 bytes so all 15 address slots, bytes 301 to 360, fit, then cut or grown to
  // the size; a small size drops the later addresses.
  std::string s(std::max<std::size_t>(size, 361), '\0');
  s[0] = static_cast<char>(version);
  // Address k takes bytes 301 + 4k, node then net: the third, k = 2, sits at 309 and 311;
  // addresses past 15 are ignored.
  for (std::size_t k = 0; k < own.size() && k < 15; ++k) {
    put16(s, 301 + 4 * k, own[k].node);
    put16(s, 301 + 4 * k + 2, own[k].net);
  }
  s.resize(size);
  return s;
}

std::string stored_header(const Message& m) {
  std::string s(190, '\0');
  s.replace(0, 36, field(m.from, 36));
  s.replace(36, 36, field(m.to, 36));
  s.replace(72, 72, field(m.subject, 72));
  s.replace(144, 20, field(m.date, 20));
  // Byte 163 is the last of the date field at 144, so the marker overwrites a date text that long.
  if (m.numeric_date) s[163] = '\xff';
  // Bytes 164, 165, 170, 171 and 176 to 185 stay zero.
  put16(s, 166, m.dest.node);
  put16(s, 168, m.orig.node);
  put16(s, 172, m.orig.net);
  put16(s, 174, m.dest.net);
  put16(s, 186, m.attributes);
  return s;
}

std::string stored_message(const Message& m) { return stored_header(m) + m.text + std::string(1, '\0'); }

// Cast back to 16 unsigned bits so that kFileUpdateReq reads as 0x8000, not as a negative number.
int stored_attributes(const std::string& file) { return static_cast<std::uint16_t>(i16_at(file, 186)); }

std::string packed_fixed(const Message& m) {
  // Seven words, 14 bytes; the masked bits are cleared, so attributes 0x012A (Local, InTransit,
  // Sent, Crash) go in as 0x0002.
  return u16(2) + u16(m.orig.node) + u16(m.dest.node) + u16(m.orig.net) + u16(m.dest.net) +
         u16(m.attributes & ~(kSent | kInTransit | kOrphan | kLocal | kBit10)) + u16(0);
}

std::string packed_message(const Message& m, const std::string& date, const std::string& subject) {
  // Each text is cut at its first NUL and ended with one NUL, so an empty text is a single zero
  // byte.
  auto text = [](const std::string& t) { return t.substr(0, t.find('\0')) + std::string(1, '\0'); };
  return packed_fixed(m) + text(date) + text(m.to) + text(m.from) + text(subject) + text(m.text);
}

std::string packed_message(const Message& m) { return packed_message(m, m.date, m.subject); }

std::string packet_header(Address orig, Address dest) {
  std::string h(kPacketHeaderSize, '\0');
  put16(h, 0, orig.node);
  put16(h, 2, dest.node);
  // The type 2 goes at 18; bytes 4 to 17 and 24 onward stay zero.
  put16(h, 18, 2);
  put16(h, 20, orig.net);
  put16(h, 22, dest.net);
  return h;
}

std::string filler_header(char tag) { return std::string(kPacketHeaderSize, tag); }

std::string packet(const std::string& header, const std::vector<std::string>& messages) {
  std::string p = header;
  for (const std::string& m : messages) p += m;
  return p + kEnd;
}

std::string PacketPieces::bytes() const { return packet(header, messages); }

std::string PacketPieces::with_appended(const std::vector<std::string>& more) const {
  std::vector<std::string> all = messages;
  all.insert(all.end(), more.begin(), more.end());
  return packet(header, all);
}

// Counted from the header's end, so length includes the header; the first message whose last byte
// falls beyond length stops the scan, and none after it are taken.
std::vector<std::string> PacketPieces::whole_within(std::size_t length) const {
  std::vector<std::string> whole;
  std::size_t end = header.size();
  for (const std::string& m : messages) {
    end += m.size();
    if (end > length) break;
    whole.push_back(m);
  }
  return whole;
}

PacketPieces three_message_packet() {
  Message first, empty, last;
  first.text = "First message.\r";
  // With all five texts empty, this message's packed form ends in five zero bytes, just before the
  // last message.
  empty.from = empty.to = empty.subject = empty.date = empty.text = "";
  empty.attributes = kCrash;
  last.dest = {-1, 7};
  last.text = "Last message.\r";
  return {packet_header({100, 1}, {200, 2}), {packed_message(first), packed_message(empty), packed_message(last)}};
}

PacketPieces one_message_packet() {
  Message m;
  m.text = "Already in the packet.\r";
  return {packet_header({100, 1}, {200, 2}), {packed_message(m)}};
}

Message message_with_text(const std::string& text) {
  Message m;
  // The packed size stays easy to compute: 14 + 20 (date) + 3 + 5 + 8, then the text and its NUL.
  m.orig = m.dest = {0, 0};
  m.date = "01 Jan 90  00:00:00";
  m.to = "To";
  m.from = "From";
  m.subject = "Subject";
  m.text = text;
  return m;
}

PacketHeader read_packet_header(const std::string& packet) {
  PacketHeader h;
  // Shorter than a header: every field stays zero and rest_zero false.
  if (packet.size() < kPacketHeaderSize) return h;
  // Address is {net, node}, so the net comes from offset 20 and the node from offset 0.
  h.orig = {i16_at(packet, 20), i16_at(packet, 0)};
  h.dest = {i16_at(packet, 22), i16_at(packet, 2)};
  h.year = i16_at(packet, 4);
  h.month = i16_at(packet, 6);
  h.day = i16_at(packet, 8);
  h.type = i16_at(packet, 18);
  h.product = static_cast<std::uint8_t>(packet[24]);
  // Looks at the word at 16 and bytes 25 to 57; bytes 10 to 15 are not checked.
  h.rest_zero = i16_at(packet, 16) == 0 && packet.substr(25, 13) == std::string(13, '\0') &&
                packet.substr(38, 20) == std::string(20, '\0');
  return h;
}

std::string packet_body(const std::string& packet) {
  return packet.size() < kPacketHeaderSize ? "" : packet.substr(kPacketHeaderSize);
}

std::size_t messages_end(const std::string& packet) {
  std::size_t end = kPacketHeaderSize;
  // Stops at two zero bytes where a message would begin, or when fewer than two bytes remain.
  while (end + 2 <= packet.size() && !(packet[end] == 0 && packet[end + 1] == 0)) {
    std::size_t at = end + 14;
    for (int text = 0; text < 5 && at <= packet.size(); ++text) {
      const std::size_t nul = packet.find('\0', at);
      // A text with no NUL sets at past the size, which marks the message as cut off.
      at = nul == std::string::npos ? packet.size() + 1 : nul + 1;
    }
    // The end of the last whole message is kept: a packet cut inside its third message gives the
    // end of the second.
    if (at > packet.size()) break;  // cut off
    end = at;
  }
  return end;
}

std::string index_file(int revision, const std::vector<NodeRecord>& records) {
  std::string s = index_entry(header_record(revision));
  for (const NodeRecord& r : records) s += index_entry(r);
  return s;
}

std::string record_file(int revision, const std::vector<NodeRecord>& records) {
  // Any revision other than 6 gets the 108-byte revision 5 layout.
  auto record = [revision](const NodeRecord& r) { return revision == 6 ? record_rev6(r) : record_rev5(r); };
  std::string s = record(header_record(revision));
  for (const NodeRecord& r : records) s += record(r);
  return s;
}

std::string user_record(const std::string& name, const std::string& password) {
  std::string r(180, '\0');
  r.replace(0, 36, field(name, 36));
  r.replace(112, 16, field(password, 16));
  // Apart from the name at 0 and the password at 112, only these four values are set; every other
  // byte is zero.
  put16(r, 130, 6);
  put16(r, 140, 10);
  r[174] = 79;
  r[175] = 23;
  return r;
}

unsigned raw_nodelist_crc(const std::vector<std::string>& lines) {
  unsigned crc = 0;
  for (const std::string& line : lines) {
    // Each line counts with its CR LF, as in the file; the header line is not part of the check.
    for (char c : line + "\r\n") {
      crc ^= static_cast<unsigned>(static_cast<unsigned char>(c)) << 8;
      // Bit by bit, top bit first, masked to 16 bits at every step; no lines gives 0.
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
  }
  return crc;
}

std::string raw_nodelist(const std::string& header, const std::vector<std::string>& lines) {
  char crc[8];
  // Five digits, zero-padded: a check value of 42 is written 00042, and 65535 with its NUL fits
  // the buffer.
  std::snprintf(crc, sizeof crc, "%05u", raw_nodelist_crc(lines));
  std::string text = header + " : " + crc + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  // Ctrl-Z (0x1A) comes after the last line's CR LF.
  return text + "\x1A";
}

}  // namespace encode
