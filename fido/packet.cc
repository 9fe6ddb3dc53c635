// Packets: the 58-byte header, packed messages and the end marker.
#include "fido/packet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "common/file_io.h"
#include "fido/packet_walk.h"

namespace fido {
namespace {

// Size of the chunks in which append_packet_messages copies another packet's messages, so a packet
// of any length is copied with a fixed 32768-byte buffer.
constexpr std::int64_t kCopyBufferSize = 32768;

}  // namespace

Walk walk_packet(int fd, std::int64_t* at) {
  // The walk itself is done by choose_packet_reading. Here it is only reduced to the end kind and
  // the offset that find_packet_end and append_packet_messages act on.
  const PacketWalk walk = choose_packet_reading(ByteSource{fd});
  *at = walk.at;
  return walk.end;
}

PacketHeaderFields decode_packet_header(const std::uint8_t* b) {
  PacketHeaderFields f;
  f.origin = NodeAddress{get_i16le(b + kPktOrigNetOffset), get_i16le(b + kPktOrigNodeOffset),
                         get_i16le(b + kPktOrigZoneOffset), 0};
  f.destination = NodeAddress{get_i16le(b + kPktDestNetOffset), get_i16le(b + kPktDestNodeOffset),
                              get_i16le(b + kPktDestZoneOffset), 0};
  f.year = get_u16le(b + kPktYearOffset);
  f.month = get_u16le(b + kPktMonthOffset);
  f.day = get_u16le(b + kPktDayOffset);
  f.hour = get_u16le(b + kPktHourOffset);
  f.minute = get_u16le(b + kPktMinuteOffset);
  f.second = get_u16le(b + kPktSecondOffset);
  f.baud = get_u16le(b + kPktBaudOffset);
  f.type = get_u16le(b + kPktTypeOffset);
  f.product = b[kPktProductOffset];
  f.serial = b[kPktSerialOffset];
  f.password = get_text(b + kPktPasswordOffset, kPktPasswordSize);
  const std::uint16_t capability = get_u16le(b + kPktCapabilityOffset);
  // The copy is stored high byte first. For example, type 2+ is the bytes 0x00 0x01 here and 0x01
  // 0x00 in the little-endian word at offset 44.
  const std::uint16_t copy = static_cast<std::uint16_t>((b[kPktCapabilityCopyOffset] << 8) | b[kPktCapabilityCopyOffset + 1]);
  f.capability = capability;
  // Both the agreement with the copy and the 2+ bit are required. A type-2 header with zero fill
  // decodes with capability 0 and none of the fields below.
  f.type2plus = capability == copy && (capability & kCapabilityType2Plus) != 0;
  if (f.type2plus) {
    f.product |= b[kPktProductHighOffset] << 8;
    f.revision_minor = b[kPktRevisionMinorOffset];
    const std::int16_t orig_zone = get_i16le(b + kPktOrigZone2Offset);
    const std::int16_t dest_zone = get_i16le(b + kPktDestZone2Offset);
    // The zones at 46 and 48 replace those at 34 and 36 only when non-zero, so a header that fills
    // just one pair still gives its zones.
    if (orig_zone != 0) f.origin.zone = orig_zone;
    if (dest_zone != 0) f.destination.zone = dest_zone;
    f.origin.point = get_i16le(b + kPktOrigPointOffset);
    f.destination.point = get_i16le(b + kPktDestPointOffset);
    // Reverses make_packet_header_2plus. For example, an origin of net 261, node 220, point 3 is
    // written as net -1 with 261 at offset 38, and decodes back to net 261 with point 3.
    if (f.origin.point != 0 && f.origin.net == -1) f.origin.net = get_i16le(b + kPktAuxNetOffset);
  }
  return f;
}

PacketHeader make_packet_header(NodeAddress origin, NodeAddress destination, const std::tm& local) {
  // Zero-initialised, so the password, both zones and the 20 fill bytes stay zero.
  PacketHeader h{};
  put_i16le(h.data() + kPktOrigNodeOffset, origin.node);
  put_i16le(h.data() + kPktDestNodeOffset, destination.node);
  put_u16le(h.data() + kPktYearOffset, static_cast<std::uint16_t>(local.tm_year + 1900));
  // tm_mon is stored unchanged, from 0 to 11, matching the decoded month.
  put_u16le(h.data() + kPktMonthOffset, static_cast<std::uint16_t>(local.tm_mon));
  put_u16le(h.data() + kPktDayOffset, static_cast<std::uint16_t>(local.tm_mday));
  put_u16le(h.data() + kPktHourOffset, static_cast<std::uint16_t>(local.tm_hour));
  put_u16le(h.data() + kPktMinuteOffset, static_cast<std::uint16_t>(local.tm_min));
  // tm_sec may be 60 for a leap second, so it is stored as 59.
  put_u16le(h.data() + kPktSecondOffset, static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec));
  put_u16le(h.data() + kPktBaudOffset, 0);
  put_u16le(h.data() + kPktTypeOffset, kPacketType);
  put_i16le(h.data() + kPktOrigNetOffset, origin.net);
  put_i16le(h.data() + kPktDestNetOffset, destination.net);
  h[kPktProductOffset] = kProductCode;
  h[kPktSerialOffset] = 0;
  return h;
}

PacketHeader make_packet_header_2plus(NodeAddress origin, NodeAddress destination, const std::tm& local) {
  // The type-2 layout is kept, so a type-2 reader still finds every field. The zones are written
  // at both pairs of offsets.
  PacketHeader h = make_packet_header(origin, destination, local);
  if (origin.point != 0) {
    put_i16le(h.data() + kPktOrigNetOffset, kPointOrigNet);
    put_i16le(h.data() + kPktAuxNetOffset, origin.net);
  }
  for (std::size_t at : {kPktOrigZoneOffset, kPktOrigZone2Offset}) put_i16le(h.data() + at, origin.zone);
  for (std::size_t at : {kPktDestZoneOffset, kPktDestZone2Offset}) put_i16le(h.data() + at, destination.zone);
  // The copy is byte-swapped: high byte first.
  h[kPktCapabilityCopyOffset] = static_cast<std::uint8_t>(kCapabilityType2Plus >> 8);
  h[kPktCapabilityCopyOffset + 1] = static_cast<std::uint8_t>(kCapabilityType2Plus & 0xff);
  put_u16le(h.data() + kPktCapabilityOffset, kCapabilityType2Plus);
  put_i16le(h.data() + kPktOrigPointOffset, origin.point);
  put_i16le(h.data() + kPktDestPointOffset, destination.point);
  return h;
}

bool set_packet_password(PacketHeader& header, std::string_view password) {
  // Checked before anything is written, so a password that is too long leaves the header as it
  // was.
  if (password.size() > kPktPasswordSize) return false;
  std::uint8_t* field = header.data() + kPktPasswordOffset;
  // Every byte of the field is written, so a shorter password also clears what a longer earlier
  // one left.
  for (std::size_t i = 0; i < kPktPasswordSize; ++i) {
    field[i] = i < password.size() ? static_cast<std::uint8_t>(password[i]) : 0;
  }
  return true;
}

PackedFixed make_packed_fixed(const StoredHeader& h) {
  PackedFixed f{};
  NodeAddress from = origin(h);
  NodeAddress to = destination(h);
  put_u16le(f.data() + kPmTypeOffset, kPackedMessageType);
  put_i16le(f.data() + kPmOrigNodeOffset, from.node);
  put_i16le(f.data() + kPmDestNodeOffset, to.node);
  put_i16le(f.data() + kPmOrigNetOffset, from.net);
  put_i16le(f.data() + kPmDestNetOffset, to.net);
  // The kAttrNotPacked bits of the stored attribute word are cleared before packing.
  put_u16le(f.data() + kPmAttributeOffset, static_cast<std::uint16_t>(attributes(h) & ~kAttrNotPacked));
  put_u16le(f.data() + kPmCostOffset, 0);
  return f;
}

std::string packed_text(std::string_view text) {
  // If there is no NUL, find returns npos and substr keeps the whole text. For example, "ab\0cd"
  // packs as "ab\0".
  std::size_t nul = text.find('\0');
  std::string out(text.substr(0, nul));
  out.push_back('\0');
  return out;
}

namespace {

// Adds a stored text field in its packed form: up to its NUL or its width, then one NUL.
void add_packed_field(std::string& out, const std::uint8_t* field, std::size_t width) {
  // memchr is bounded by the width, so a field filled to its width with no NUL is taken whole and
  // then ends with the added NUL.
  const void* nul = std::memchr(field, 0, width);
  const std::size_t size = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field) : width;
  out.append(reinterpret_cast<const char*>(field), size);
  out.push_back('\0');
}

}  // namespace

std::string packed_head(const StoredHeader& h, std::string_view subject) {
  const PackedFixed fixed = make_packed_fixed(h);
  std::string head;
  // The extra 4 covers the NUL after each of the four texts. The message text itself is not part
  // of the head.
  head.reserve(kPackedFixedSize + kDateWidth + kToUserWidth + kFromUserWidth + subject.size() + 4);
  head.append(reinterpret_cast<const char*>(fixed.data()), fixed.size());
  add_packed_field(head, h.raw.data() + kDateOffset, kDateWidth);
  add_packed_field(head, h.raw.data() + kToUserOffset, kToUserWidth);
  add_packed_field(head, h.raw.data() + kFromUserOffset, kFromUserWidth);
  head += packed_text(subject);
  return head;
}

bool write_new_packet(PacketFile& p, const PacketHeader& header) {
  // Zero-initialised, so the two bytes after the header are the end marker.
  std::array<std::uint8_t, kEmptyPacketSize> bytes{};
  std::memcpy(bytes.data(), header.data(), header.size());
  if (!io::write_at(p.fd, bytes.data(), bytes.size(), 0)) return false;
  // Cuts off anything beyond the 60 bytes in case the descriptor was not empty after all.
  if (ftruncate(p.fd, static_cast<off_t>(kEmptyPacketSize)) != 0) return false;
  // The next message starts at 58, on the end marker.
  p.marker = p.cursor = static_cast<std::int64_t>(kPacketHeaderSize);
  return true;
}

bool write_whole_packet(PacketFile& p, const PacketHeader& header, const struct iovec* parts, std::size_t count) {
  std::vector<struct iovec> whole;
  whole.reserve(count + 2);
  // iovec takes non-const pointers, but the gathered write only reads them.
  whole.push_back({const_cast<std::uint8_t*>(header.data()), header.size()});
  std::size_t size = 0;
  for (std::size_t k = 0; k < count; ++k) {
    whole.push_back(parts[k]);
    size += parts[k].iov_len;
  }
  whole.push_back({const_cast<std::uint8_t*>(kEndMarker.data()), kEndMarker.size()});
  if (!io::write_gathered_at(p.fd, whole.data(), whole.size(), 0)) return false;
  // The end marker follows the header and all the parts. For example, 100 bytes of messages put it
  // at 158.
  p.marker = p.cursor = static_cast<std::int64_t>(kPacketHeaderSize + size);
  return true;
}

bool append_messages(PacketFile& p, const struct iovec* parts, std::size_t count) {
  std::vector<struct iovec> after;
  after.reserve(count + 1);
  std::size_t size = 0, held = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const auto* bytes = static_cast<std::uint8_t*>(parts[k].iov_base);
    std::size_t skip = 0;
    while (held < kEndMarkerSize && skip < parts[k].iov_len) p.held[held++] = bytes[skip++];
    if (skip < parts[k].iov_len) after.push_back({const_cast<std::uint8_t*>(bytes + skip), parts[k].iov_len - skip});
    size += parts[k].iov_len;
  }
  // No bytes given: nothing is written and the packet is unchanged.
  if (size == 0) return true;
  // held is short only when the parts hold a single byte in all.
  if (held < kEndMarkerSize) {
    // Fewer than two bytes: nothing a packet can hold.
    errno = EINVAL;
    return false;
  }
  after.push_back({const_cast<std::uint8_t*>(kEndMarker.data()), kEndMarker.size()});
  const std::int64_t end = p.marker + static_cast<std::int64_t>(size);
  // The order keeps the file a complete packet. The rest and the new marker land after the old
  // marker first, and only then do the held bytes overwrite that marker. For example, with the
  // marker at 58 and 100 bytes, bytes 2 to 99 go to 60..157, the marker to 158..159, then held to
  // 58..59.
  if (!io::write_gathered_at(p.fd, after.data(), after.size(), p.marker + static_cast<std::int64_t>(kEndMarkerSize)) ||
      !io::write_at(p.fd, p.held.data(), p.held.size(), p.marker)) {
    p.cursor = end;
    abandon_append(p);
    return false;
  }
  p.marker = p.cursor = end;
  return true;
}

PacketEndFound find_packet_end(PacketFile& p) {
  const std::int64_t size = io::file_length(p.fd);
  if (size < 0) return PacketEndFound::error;
  if (size < static_cast<std::int64_t>(kEmptyPacketSize)) return PacketEndFound::too_short;
  std::int64_t at = 0;
  // After the walk, at points to where the end marker is or must go.
  switch (walk_packet(p.fd, &at)) {
    case Walk::error:
      return PacketEndFound::error;
    case Walk::unknown:
      // Unknown contents are kept, and the last two bytes are treated as the end marker.
      at = size - static_cast<std::int64_t>(kEndMarkerSize);
      break;
    case Walk::no_marker:
      // The marker is written where the whole messages stop, and anything after it is cut off
      // below.
      if (!io::write_at(p.fd, kEndMarker.data(), kEndMarker.size(), at)) return PacketEndFound::error;
      break;
    case Walk::marker:
      break;
  }
  // The file is truncated only when bytes follow the marker, so a packet that already ends in it
  // is not written.
  if (at + static_cast<std::int64_t>(kEndMarkerSize) < size &&
      ftruncate(p.fd, static_cast<off_t>(at + static_cast<std::int64_t>(kEndMarkerSize))) != 0) {
    return PacketEndFound::error;
  }
  p.marker = p.cursor = at;
  return PacketEndFound::ok;
}

bool append_bytes(PacketFile& p, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::int64_t after_marker = p.marker + static_cast<std::int64_t>(kEndMarkerSize);
  // The first two bytes of the message are kept in held and not written. The old end marker stays
  // in place until commit_append.
  while (size > 0 && p.cursor < after_marker) {
    p.held[static_cast<std::size_t>(p.cursor - p.marker)] = *bytes++;
    --size;
    ++p.cursor;
  }
  if (size == 0) return true;
  // The rest goes at its final offset after the marker. For example, with the marker at 58, 10
  // bytes fill held and go to 60..67, leaving the cursor at 68.
  if (!io::write_at(p.fd, bytes, size, p.cursor)) return false;
  p.cursor += static_cast<std::int64_t>(size);
  return true;
}

bool commit_append(PacketFile& p) {
  // Nothing was appended, so there is nothing to commit.
  if (p.cursor == p.marker) return true;
  if (p.cursor < p.marker + static_cast<std::int64_t>(kEndMarkerSize)) {
    // Fewer than two bytes: nothing a packet can hold.
    p.cursor = p.marker;
    errno = EINVAL;
    return false;
  }
  // The new marker goes at the cursor before the held bytes overwrite the old one, so a stop
  // between the two writes leaves the old packet whole.
  if (!io::write_at(p.fd, kEndMarker.data(), kEndMarker.size(), p.cursor)) return false;
  if (!io::write_at(p.fd, p.held.data(), p.held.size(), p.marker)) return false;
  // This is the new end marker; the next message starts here.
  p.marker = p.cursor;
  return true;
}

void abandon_append(PacketFile& p) {
  // Kept so the caller still sees the errno of the step that failed, not of this clean-up.
  int saved = errno;
  // Also the bytes of a write that failed half-way go, and the end marker is whole again.
  const std::int64_t end = p.marker + static_cast<std::int64_t>(kEndMarkerSize);
  // Rewrites the marker because a failed append_messages may have written part of the held bytes
  // over it. It then truncates to just after the marker.
  if (!io::write_at(p.fd, kEndMarker.data(), kEndMarker.size(), p.marker) || ftruncate(p.fd, static_cast<off_t>(end)) != 0) {
    // What is left after the end marker is never reached by readers of packets, and the next
    // continuation of the packet cuts it off.
  }
  errno = saved;
  p.cursor = p.marker;
}

bool cut_packet_back(PacketFile& p, std::int64_t marker) {
  // The positions move back even if the writes below fail.
  p.marker = p.cursor = marker;
  const std::int64_t end = marker + static_cast<std::int64_t>(kEndMarkerSize);
  return io::write_at(p.fd, kEndMarker.data(), kEndMarker.size(), marker) && ftruncate(p.fd, static_cast<off_t>(end)) == 0;
}

NodeAddress packet_destination(const PacketHeader& header) {
  // Only net and node are read; zone and point are not taken from the header.
  return NodeAddress{get_i16le(header.data() + kPktDestNetOffset), get_i16le(header.data() + kPktDestNodeOffset)};
}

bool close_packet_file(PacketFile& p) {
  // A closed packet needs nothing.
  if (p.fd < 0) return true;
  // An append left unfinished is dropped, so the file closes ending in its end marker.
  if (p.cursor != p.marker) abandon_append(p);
  bool ok = close(p.fd) == 0;
  // The descriptor is marked closed even when close fails, so it is not closed twice.
  p.fd = -1;
  return ok;
}

bool append_packet_messages(PacketFile& packet, int in) {
  const std::int64_t size = io::file_length(in);
  if (size < 0) return false;
  // The other packet's messages follow this packet's; its end marker is replaced by this
  // packet's own, which the append writes (also when the other packet was cut short).
  std::int64_t from = static_cast<std::int64_t>(kPacketHeaderSize);
  std::int64_t to = size;
  std::int64_t end = 0;
  bool ok = true;
  switch (walk_packet(in, &end)) {
    case Walk::marker:
    case Walk::no_marker:
      // Whole messages only: the copy stops at the other packet's marker, or at its first cut-off
      // message.
      to = end;
      break;
    case Walk::unknown: {
      // No packed messages this system can walk: all its bytes but a final end marker.
      std::array<std::uint8_t, kEndMarkerSize> tail{};
      // The tail is read only when at least two bytes follow the header. Its last two bytes are
      // left out only when they are zero.
      if (to - from >= static_cast<std::int64_t>(kEndMarkerSize)) {
        ok = io::read_exact_at(in, tail.data(), tail.size(), to - static_cast<std::int64_t>(kEndMarkerSize));
        if (tail == kEndMarker) to -= static_cast<std::int64_t>(kEndMarkerSize);
      }
      break;
    }
    case Walk::error:
      // With ok false, nothing is copied and the packet is cut back below.
      ok = false;
      break;
  }
  // Fewer than two bytes after the header hold no message.
  if (to - from < static_cast<std::int64_t>(kEndMarkerSize)) to = from;
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  while (ok && from < to) {
    const auto size_now = static_cast<std::size_t>(std::min<std::int64_t>(to - from, kCopyBufferSize));
    // Goes through append_bytes, so the first two bytes are held and the old end marker stays in
    // place until commit. For example, a 200-byte packet with its marker at 150 gives 92 bytes
    // (offsets 58..149).
    ok = io::read_exact_at(in, buffer.data(), size_now, from) && append_bytes(packet, buffer.data(), size_now);
    from += static_cast<std::int64_t>(size_now);
  }
  // When nothing was copied, the cursor still equals the marker and commit succeeds without
  // writing.
  if (ok) ok = commit_append(packet);
  // Also runs after a failed commit, cutting the packet back to its old marker.
  if (!ok) abandon_append(packet);
  return ok;
}

}  // namespace fido
