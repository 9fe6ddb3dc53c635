// Packets walked message by message, as the inspector shows them: every message visited,
// with its texts and message text scanned, from a file and from memory alike.
#include <unistd.h>

#include <string>

#include "fido/packet_walk.h"
#include "fuzz/harness.h"

namespace {

fido::PacketWalk walk(const fido::ByteSource& source, std::uint64_t* visited, std::int64_t size) {
  fido::WalkOptions options;
  // last_end starts at the header size, so the first message may not begin inside the header; each
  // visit then requires a message to start at or after the previous one's end and to end within
  // the input, so visited messages come in order, without overlap.
  std::int64_t last_end = static_cast<std::int64_t>(fido::kPacketHeaderSize);
  options.visit = [&](const fido::PackedMessage& m) {
    ++*visited;
    fuzz::check(m.offset >= last_end && m.end >= m.offset && m.end <= size, "a message outside the packet");
    last_end = m.end;
    (void)fido::packed_part_name(m.cut_in);
  };
  // The walk without a visitor fixes the reference result, and its date reading is handed to the
  // visiting walk so that both read the packet the same way.
  fido::PacketWalk chosen = fido::choose_packet_reading(source);
  options.padded_dates = chosen.padded_dates;
  fido::PacketWalk walked = fido::walk_packed_messages(source, static_cast<std::int64_t>(fido::kPacketHeaderSize), options);
  fuzz::check(walked.end == chosen.end && walked.at == chosen.at && walked.messages == chosen.messages,
              "a walk that visits its messages ends elsewhere than one that does not");
  // Only a walk that stopped at the marker has bytes after it to read, taken from two bytes past
  // where it stopped.
  if (walked.end == fido::Walk::marker) (void)fido::bytes_after(source, walked.at + 2);
  return walked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto length = static_cast<std::int64_t>(size);
  std::uint64_t from_memory = 0, from_file = 0;
  fido::ByteSource memory;
  memory.data = data;
  memory.size = size;
  // The same bytes are walked from memory and from a file, each with its own visit count.
  const fido::PacketWalk a = walk(memory, &from_memory, length);
  fido::ByteSource file;
  file.fd = fuzz::memory_file(input);
  const fido::PacketWalk b = walk(file, &from_file, length);
  ::close(file.fd);
  fuzz::check(a.end == b.end && a.at == b.at && a.messages == b.messages && from_memory == from_file,
              "a packet walks differently from a file and from memory");
  // Visits may include messages not counted as whole, so the count of whole messages never exceeds
  // the visits.
  fuzz::check(a.messages <= from_memory, "more whole messages than visited");
  return 0;
}
