// Packets walked message by message through one buffer.
#include "fido/packet_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/file_io.h"

namespace fido {
namespace {

constexpr std::size_t kWalkBufferSize = 64 * 1024;
constexpr std::size_t kPackedDateFieldSize = 20;  // as other software may write it

// Sequential reading of a source through one buffer.
struct Reader {
  const ByteSource& source;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kWalkBufferSize);
  std::size_t start = 0, end = 0;  // bytes buffered
  std::int64_t base = 0;           // offset of buffer[0]
  bool failed = false;

  // True when a byte is buffered; false at the end (or on a read error, with failed set).
  bool fill() {
    if (start < end) return true;
    base += static_cast<std::int64_t>(end);
    start = end = 0;
    const std::int64_t n = read_source(source, buffer.data(), buffer.size(), base);
    if (n <= 0) {
      failed = n < 0;
      return false;
    }
    end = static_cast<std::size_t>(n);
    return true;
  }
  // The next byte, or -1 at the end.
  int next() { return fill() ? buffer[start++] : -1; }
  std::int64_t offset() const { return base + static_cast<std::int64_t>(start); }
};

// True when the 20-byte date field at the offset holds a text shorter than 19 characters
// followed by zero bytes to the field's end.
bool padded_date_field(const ByteSource& source, std::int64_t at) {
  std::uint8_t field[kPackedDateFieldSize];
  if (read_source(source, field, sizeof field, at) != static_cast<std::int64_t>(sizeof field)) return false;
  std::size_t nul = 0;
  while (nul < sizeof field && field[nul] != 0) ++nul;
  if (nul + 1 >= sizeof field) return false;
  for (std::size_t i = nul; i < sizeof field; ++i) {
    if (field[i] != 0) return false;
  }
  return true;
}

// Reads a NUL-ended text: its bytes go to the kept text (up to the limit) or to the scan.
// 1 when its NUL was read, 0 at the end of the bytes, -1 on a read error.
int read_text(Reader& r, PackedText* kept, TextScan* scan) {
  for (;;) {
    if (!r.fill()) return r.failed ? -1 : 0;
    const std::uint8_t* from = r.buffer.data() + r.start;
    const std::size_t avail = r.end - r.start;
    const void* nul = std::memchr(from, 0, avail);
    const std::size_t take = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - from) : avail;
    if (kept) {
      kept->length += take;
      const std::size_t room = kPackedTextKept - std::min(kPackedTextKept, kept->bytes.size());
      kept->bytes.append(reinterpret_cast<const char*>(from), std::min(room, take));
    }
    if (scan) scan_text(*scan, from, take);
    r.start += take;
    if (nul) {
      ++r.start;
      return 1;
    }
  }
}

}  // namespace

const char* packed_part_name(PackedPart part) {
  switch (part) {
    case PackedPart::fixed:
      return "fixed part";
    case PackedPart::date:
      return "date";
    case PackedPart::to:
      return "to";
    case PackedPart::from:
      return "from";
    case PackedPart::subject:
      return "subject";
    case PackedPart::text:
      return "text";
  }
  return "";
}

PacketWalk walk_packed_messages(const ByteSource& source, std::int64_t from, const WalkOptions& options) {
  const bool keep = static_cast<bool>(options.visit);
  PacketWalk walk;
  walk.padded_dates = options.padded_dates;
  Reader r{source};
  r.base = from;
  PackedMessage m;
  // The message that the bytes ran out in is shown too, as far as it goes.
  auto cut_off = [&](PackedPart part) {
    walk.end = r.failed ? Walk::error : Walk::no_marker;
    if (keep && !r.failed) {
      m.whole = false;
      m.cut_in = part;
      m.end = r.offset();
      finish_text(m.text);
      options.visit(m);
    }
    return walk;
  };
  for (;;) {
    m = PackedMessage{};
    m.number = walk.messages + 1;
    m.offset = walk.at = r.offset();
    for (; m.fixed_bytes < kPackedFixedSize; ++m.fixed_bytes) {
      const int c = r.next();
      if (c < 0) break;
      m.fixed[m.fixed_bytes] = static_cast<std::uint8_t>(c);
      // The first two bytes say whether a message follows at all.
      if (m.fixed_bytes == 1) {
        if (m.fixed[0] == 0 && m.fixed[1] == 0) {
          walk.end = Walk::marker;
          return walk;
        }
        if (m.fixed[0] != (kPackedMessageType & 0xff) || m.fixed[1] != (kPackedMessageType >> 8)) {
          walk.end = Walk::unknown;
          return walk;
        }
      }
    }
    if (m.fixed_bytes < kPackedFixedSize) {
      if (m.fixed_bytes < 2 && !r.failed) {
        walk.end = Walk::no_marker;  // the end of the bytes where a message or marker belongs
        return walk;
      }
      return cut_off(PackedPart::fixed);
    }
    PackedText* texts[] = {&m.date, &m.to, &m.from, &m.subject};
    const PackedPart parts[] = {PackedPart::date, PackedPart::to, PackedPart::from, PackedPart::subject};
    std::size_t first_text = 0;
    if (options.padded_dates && padded_date_field(source, r.offset())) {
      m.padded_date = true;
      for (std::size_t k = 0; k < kPackedDateFieldSize; ++k) {
        const int c = r.next();
        if (keep && c > 0) {
          m.date.bytes.push_back(static_cast<char>(c));
          ++m.date.length;
        }
      }
      first_text = 1;
    }
    for (std::size_t t = first_text; t < 4; ++t) {
      const int got = read_text(r, keep ? texts[t] : nullptr, nullptr);
      if (got <= 0) return cut_off(parts[t]);
    }
    const int got = read_text(r, nullptr, keep ? &m.text : nullptr);
    if (got <= 0) return cut_off(PackedPart::text);
    ++walk.messages;
    if (keep) {
      m.end = r.offset();
      finish_text(m.text);
      options.visit(m);
    }
  }
}

AfterMarker bytes_after(const ByteSource& source, std::int64_t from) {
  AfterMarker after;
  std::uint8_t buf[4096];
  for (;;) {
    const std::int64_t n = read_source(source, buf, sizeof buf, from);
    if (n < 0) {
      after.failed = true;
      return after;
    }
    if (n == 0) return after;
    for (std::int64_t i = 0; i < n && after.all_zero; ++i) {
      if (buf[i] != 0) after.all_zero = false;
    }
    after.bytes += n;
    from += n;
  }
}

PacketWalk choose_packet_reading(const ByteSource& source) {
  const auto header = static_cast<std::int64_t>(kPacketHeaderSize);
  const auto marker = static_cast<std::int64_t>(kEndMarkerSize);
  auto clean = [&](const PacketWalk& w) {
    if (w.end != Walk::marker) return false;
    const AfterMarker after = bytes_after(source, w.at + marker);
    return !after.failed && after.all_zero;
  };
  PacketWalk plain = walk_packed_messages(source, header, WalkOptions{});
  if (plain.end == Walk::error || clean(plain)) return plain;
  PacketWalk padded = walk_packed_messages(source, header, WalkOptions{true, {}});
  return clean(padded) ? padded : plain;
}

}  // namespace fido
