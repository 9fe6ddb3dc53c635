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

namespace fido {
namespace {

constexpr std::size_t kWalkBufferSize = 64 * 1024;
constexpr int kPackedTexts = 5;
constexpr std::size_t kPackedDateFieldSize = 20;  // as other software may write it
constexpr std::int64_t kCopyBufferSize = 32768;

// Sequential reading of a file through one buffer.
struct Reader {
  int fd;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kWalkBufferSize);
  std::size_t start = 0, end = 0;  // bytes buffered
  std::int64_t base = 0;           // file offset of buffer[0]
  bool failed = false;

  // The next byte, or -1 at the end of the file (or on a read error, with failed set).
  int next() {
    if (start == end) {
      base += static_cast<std::int64_t>(end);
      start = end = 0;
      const std::int64_t n = io::read_at(fd, buffer.data(), buffer.size(), base);
      if (n <= 0) {
        failed = n < 0;
        return -1;
      }
      end = static_cast<std::size_t>(n);
    }
    return buffer[start++];
  }
  std::int64_t offset() const { return base + static_cast<std::int64_t>(start); }
};

// True when the 20-byte date field at the offset holds a text shorter than 19 characters
// followed by zero bytes to the field's end.
bool padded_date_field(int fd, std::int64_t at) {
  std::uint8_t field[kPackedDateFieldSize];
  if (!io::read_exact_at(fd, field, sizeof field, at)) return false;
  std::size_t nul = 0;
  while (nul < sizeof field && field[nul] != 0) ++nul;
  if (nul + 1 >= sizeof field) return false;
  for (std::size_t i = nul; i < sizeof field; ++i) {
    if (field[i] != 0) return false;
  }
  return true;
}

// Walks the packed messages from the header on. Each text is read up to its NUL; with
// padded_dates, a date field whose text is followed by zero bytes up to the field's 20 bytes
// is taken as those 20 bytes, as some other software writes it.
Walk walk_messages(int fd, bool padded_dates, std::int64_t* at) {
  Reader r{fd};
  r.base = static_cast<std::int64_t>(kPacketHeaderSize);
  for (;;) {
    std::int64_t start = r.offset();
    *at = start;
    int lo = r.next();
    int hi = lo < 0 ? -1 : r.next();
    if (r.failed) return Walk::error;
    if (lo < 0 || hi < 0) return Walk::no_marker;
    if (lo == 0 && hi == 0) return Walk::marker;
    if (lo != (kPackedMessageType & 0xff) || hi != (kPackedMessageType >> 8)) return Walk::unknown;
    for (std::size_t k = 2; k < kPackedFixedSize; ++k) {
      if (r.next() < 0) return r.failed ? Walk::error : Walk::no_marker;
    }
    int first_text = 0;
    if (padded_dates && padded_date_field(fd, r.offset())) {
      for (std::size_t k = 0; k < kPackedDateFieldSize; ++k) r.next();
      first_text = 1;
    }
    for (int t = first_text; t < kPackedTexts; ++t) {
      int c;
      while ((c = r.next()) > 0) {
      }
      if (c < 0) return r.failed ? Walk::error : Walk::no_marker;
    }
  }
}

// True when every byte from the offset to the end of the file is zero.
bool zero_to_end(int fd, std::int64_t from) {
  std::uint8_t buf[4096];
  for (;;) {
    const std::int64_t n = io::read_at(fd, buf, sizeof buf, from);
    if (n <= 0) return n == 0;
    for (std::int64_t i = 0; i < n; ++i) {
      if (buf[i] != 0) return false;
    }
    from += n;
  }
}

}  // namespace

Walk walk_packet(int fd, std::int64_t* at) {
  Walk walk = walk_messages(fd, false, at);
  if (walk == Walk::error) return walk;
  if (walk == Walk::marker && zero_to_end(fd, *at + static_cast<std::int64_t>(kEndMarkerSize))) return walk;
  // Read as NUL-ended texts the packet does not end cleanly; another program may have written
  // its dates as whole 20-byte fields. Where that reading ends cleanly, it is the right one.
  std::int64_t padded_at = 0;
  if (walk_messages(fd, true, &padded_at) == Walk::marker &&
      zero_to_end(fd, padded_at + static_cast<std::int64_t>(kEndMarkerSize))) {
    *at = padded_at;
    return Walk::marker;
  }
  return walk;
}

PacketHeader make_packet_header(NodeAddress origin, NodeAddress destination, const std::tm& local) {
  PacketHeader h{};
  put_i16le(h.data() + kPktOrigNodeOffset, origin.node);
  put_i16le(h.data() + kPktDestNodeOffset, destination.node);
  put_u16le(h.data() + kPktYearOffset, static_cast<std::uint16_t>(local.tm_year + 1900));
  put_u16le(h.data() + kPktMonthOffset, static_cast<std::uint16_t>(local.tm_mon));
  put_u16le(h.data() + kPktDayOffset, static_cast<std::uint16_t>(local.tm_mday));
  put_u16le(h.data() + kPktHourOffset, static_cast<std::uint16_t>(local.tm_hour));
  put_u16le(h.data() + kPktMinuteOffset, static_cast<std::uint16_t>(local.tm_min));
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
  if (password.size() > kPktPasswordSize) return false;
  std::uint8_t* field = header.data() + kPktPasswordOffset;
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
  put_u16le(f.data() + kPmAttributeOffset, static_cast<std::uint16_t>(attributes(h) & ~kAttrNotPacked));
  put_u16le(f.data() + kPmCostOffset, 0);
  return f;
}

std::string packed_text(std::string_view text) {
  std::size_t nul = text.find('\0');
  std::string out(text.substr(0, nul));
  out.push_back('\0');
  return out;
}

bool write_new_packet(PacketFile& p, const PacketHeader& header) {
  std::array<std::uint8_t, kEmptyPacketSize> bytes{};
  std::memcpy(bytes.data(), header.data(), header.size());
  if (!io::write_at(p.fd, bytes.data(), bytes.size(), 0)) return false;
  if (ftruncate(p.fd, static_cast<off_t>(kEmptyPacketSize)) != 0) return false;
  p.marker = p.cursor = static_cast<std::int64_t>(kPacketHeaderSize);
  return true;
}

PacketEndFound find_packet_end(PacketFile& p) {
  const std::int64_t size = io::file_length(p.fd);
  if (size < 0) return PacketEndFound::error;
  if (size < static_cast<std::int64_t>(kEmptyPacketSize)) return PacketEndFound::too_short;
  std::int64_t at = 0;
  switch (walk_packet(p.fd, &at)) {
    case Walk::error:
      return PacketEndFound::error;
    case Walk::unknown:
      at = size - static_cast<std::int64_t>(kEndMarkerSize);
      break;
    case Walk::no_marker:
      if (!io::write_at(p.fd, kEndMarker.data(), kEndMarker.size(), at)) return PacketEndFound::error;
      break;
    case Walk::marker:
      break;
  }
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
  while (size > 0 && p.cursor < after_marker) {
    p.held[static_cast<std::size_t>(p.cursor - p.marker)] = *bytes++;
    --size;
    ++p.cursor;
  }
  if (size == 0) return true;
  if (!io::write_at(p.fd, bytes, size, p.cursor)) return false;
  p.cursor += static_cast<std::int64_t>(size);
  return true;
}

bool commit_append(PacketFile& p) {
  if (p.cursor == p.marker) return true;
  if (p.cursor < p.marker + static_cast<std::int64_t>(kEndMarkerSize)) {
    // Fewer than two bytes: nothing a packet can hold.
    p.cursor = p.marker;
    errno = EINVAL;
    return false;
  }
  if (!io::write_at(p.fd, kEndMarker.data(), kEndMarker.size(), p.cursor)) return false;
  if (!io::write_at(p.fd, p.held.data(), p.held.size(), p.marker)) return false;
  p.marker = p.cursor;
  return true;
}

void abandon_append(PacketFile& p) {
  int saved = errno;
  // Also the bytes of a write that failed half-way go, and the end marker is whole again.
  const std::int64_t end = p.marker + static_cast<std::int64_t>(kEndMarkerSize);
  if (!io::write_at(p.fd, kEndMarker.data(), kEndMarker.size(), p.marker) || ftruncate(p.fd, static_cast<off_t>(end)) != 0) {
    // What is left after the end marker is never reached by readers of packets, and the next
    // continuation of the packet cuts it off.
  }
  errno = saved;
  p.cursor = p.marker;
}

bool close_packet_file(PacketFile& p) {
  if (p.fd < 0) return true;
  if (p.cursor != p.marker) abandon_append(p);
  bool ok = close(p.fd) == 0;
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
      to = end;
      break;
    case Walk::unknown: {
      // No packed messages this system can walk: all its bytes but a final end marker.
      std::array<std::uint8_t, kEndMarkerSize> tail{};
      if (to - from >= static_cast<std::int64_t>(kEndMarkerSize)) {
        ok = io::read_exact_at(in, tail.data(), tail.size(), to - static_cast<std::int64_t>(kEndMarkerSize));
        if (tail == kEndMarker) to -= static_cast<std::int64_t>(kEndMarkerSize);
      }
      break;
    }
    case Walk::error:
      ok = false;
      break;
  }
  // Fewer than two bytes after the header hold no message.
  if (to - from < static_cast<std::int64_t>(kEndMarkerSize)) to = from;
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  while (ok && from < to) {
    const auto size_now = static_cast<std::size_t>(std::min<std::int64_t>(to - from, kCopyBufferSize));
    ok = io::read_exact_at(in, buffer.data(), size_now, from) && append_bytes(packet, buffer.data(), size_now);
    from += static_cast<std::int64_t>(size_now);
  }
  if (ok) ok = commit_append(packet);
  if (!ok) abandon_append(packet);
  return ok;
}

}  // namespace fido
