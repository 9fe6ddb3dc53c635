// Packets walked from the header on, message by message, through one buffer: what each
// packed message holds and how the packet ends, with byte offsets. Memory stays flat
// whatever the packet's size: texts are kept only up to fixed limits, and counted whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "fido/byte_source.h"
#include "fido/message_text.h"
#include "fido/packet.h"

namespace fido {

// A text of a packed message before its message text: the bytes kept and its whole length.
constexpr std::size_t kPackedTextKept = 256;
struct PackedText {
  std::string bytes;
  std::uint64_t length = 0;
};

// The parts of a packed message, in their order.
enum class PackedPart { fixed, date, to, from, subject, text };
const char* packed_part_name(PackedPart part);

struct PackedMessage {
  std::uint64_t number = 0;  // 1 for the first message of the packet
  std::int64_t offset = 0;   // of its fixed part
  std::int64_t end = 0;      // just past the NUL of its text (whole), or where the bytes end
  bool whole = true;         // false: the bytes ran out in the part cut_in
  PackedPart cut_in = PackedPart::fixed;
  PackedFixed fixed{};       // as far as there were bytes
  std::size_t fixed_bytes = 0;
  bool padded_date = false;  // the date taken as a whole 20-byte field
  PackedText date, to, from, subject;
  TextScan text;             // its control lines kept, every byte and line counted
};

// How a walk ended: end is marker (at: the end marker), no_marker (at: the message cut off,
// or the end of the bytes), unknown (at: bytes that are no packed message) or error.
struct PacketWalk {
  Walk end = Walk::marker;
  std::int64_t at = 0;
  std::uint64_t messages = 0;  // whole messages before at
  bool padded_dates = false;   // how the dates were read
};

struct WalkOptions {
  bool padded_dates = false;  // take a date field as 20 bytes when its text is zero-padded so
  // Called with each message in order, whole or the last one cut off; with it set, the
  // messages' texts are kept and scanned, otherwise only skipped.
  std::function<void(const PackedMessage&)> visit;
};

// Walks the packed messages from the offset on (the header's end, for a packet).
PacketWalk walk_packed_messages(const ByteSource& source, std::int64_t from, const WalkOptions& options);

// The bytes after the end marker: how many, and whether all are zero.
struct AfterMarker {
  std::int64_t bytes = 0;
  bool all_zero = true;
  bool failed = false;  // a read error
};
AfterMarker bytes_after(const ByteSource& source, std::int64_t from);

// How the packet's messages are read: as NUL-ended texts, unless that reading does not end
// at an end marker followed by nothing but zero bytes while reading the dates as whole
// 20-byte fields (as some other software writes them) does. The walk of that reading.
PacketWalk choose_packet_reading(const ByteSource& source);

}  // namespace fido
