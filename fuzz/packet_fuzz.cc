// Packets from elsewhere: walked, continued (end marker found, a message appended) in a copy,
// and their messages appended to a packet of this system's. Whatever the bytes, a packet this
// system continues or appends to ends with its end marker and walks to it.
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "fido/packet.h"
#include "fuzz/harness.h"

namespace {

using fido::PacketFile;
using fido::Walk;

// A small packed message as this system writes it.
std::string own_message() {
  fido::StoredFields fields;
  fields.from = "Sysop";
  fields.to = "Someone";
  fields.subject = "Hello";
  fields.date = "15 Mar 88  14:05:09";
  fields.orig = fido::NodeAddress{100, 5};
  fields.dest = fido::NodeAddress{200, 2};
  const fido::StoredHeader h = fido::make_stored_header(fields);
  const fido::PackedFixed fixed = fido::make_packed_fixed(h);
  return std::string(fixed.begin(), fixed.end()) + fido::packed_text(fido::date_text(h)) +
         fido::packed_text(fido::to_user(h)) + fido::packed_text(fido::from_user(h)) +
         fido::packed_text(fido::subject(h)) + fido::packed_text("Text.\r");
}

// True when the packet walks to an end marker that ends the file.
bool walks_whole(int fd) {
  std::int64_t at = 0;
  return fido::walk_packet(fd, &at) == Walk::marker &&
         at + static_cast<std::int64_t>(fido::kEndMarkerSize) == static_cast<std::int64_t>(fuzz::file_bytes(fd).size());
}

// The packet continued: its end found, one message appended.
void continue_copy(std::string_view input, Walk walked) {
  PacketFile p;
  p.fd = fuzz::memory_file(input);
  const fido::PacketEndFound found = fido::find_packet_end(p);
  if (found == fido::PacketEndFound::too_short) {
    fuzz::check(input.size() < fido::kEmptyPacketSize, "a packet of a header and more was found too short");
  } else {
    fuzz::check(found == fido::PacketEndFound::ok, "the end of a packet in memory could not be found");
    const std::string bytes = fuzz::file_bytes(p.fd);
    // A file that is no packet this system can walk is continued over its last two bytes.
    fuzz::check(p.marker >= 0 && p.marker + 2 == static_cast<std::int64_t>(bytes.size()) &&
                    (walked == Walk::unknown || bytes.compare(bytes.size() - 2, 2, std::string(2, '\0')) == 0),
                "a continued packet does not end with its end marker");
    const std::string message = own_message();
    fuzz::check(fido::append_bytes(p, message.data(), message.size()) && fido::commit_append(p),
                "a message could not be appended to a packet in memory");
    const std::string after = fuzz::file_bytes(p.fd);
    fuzz::check(after.size() == bytes.size() + message.size() &&
                    after.compare(0, bytes.size() - 2, bytes, 0, bytes.size() - 2) == 0,
                "appending a message changed the packet before its end marker");
    if (walked == Walk::marker || walked == Walk::no_marker) {
      fuzz::check(walks_whole(p.fd), "a walkable packet no longer walks to its end marker once continued");
    }
  }
  fido::close_packet_file(p);
}

// The packet's messages appended to a packet of this system's with one message.
void append_into_own(int in, Walk walked, std::int64_t walked_end) {
  PacketFile p;
  p.fd = fuzz::memory_file("");
  std::tm local{};
  local.tm_year = 88;
  local.tm_mday = 15;
  fuzz::check(fido::write_new_packet(p, fido::make_packet_header({100, 5}, {200, 2}, local)),
              "a new packet could not be written in memory");
  const std::string message = own_message();
  fuzz::check(fido::append_bytes(p, message.data(), message.size()) && fido::commit_append(p),
              "a message could not be appended to a packet in memory");
  const std::int64_t before = p.marker;
  const bool appended = fido::append_packet_messages(p, in);
  const std::string bytes = fuzz::file_bytes(p.fd);
  fuzz::check(p.marker + 2 == static_cast<std::int64_t>(bytes.size()) &&
                  bytes.compare(bytes.size() - 2, 2, std::string(2, '\0')) == 0,
              "a packet appended to does not end with its end marker");
  if (!appended) {
    fuzz::check(p.marker == before, "a failed append left the packet changed");
  } else if (walked == Walk::marker || walked == Walk::no_marker) {
    // Exactly the whole messages of the other packet follow.
    const std::int64_t body = walked_end - static_cast<std::int64_t>(fido::kPacketHeaderSize);
    fuzz::check(p.marker - before == (body >= 2 ? body : 0), "an append took other than the whole messages");
    fuzz::check(walks_whole(p.fd), "a packet with walkable messages appended does not walk to its end marker");
  }
  fido::close_packet_file(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  int in = fuzz::memory_file(input);
  std::int64_t at = -1;
  const Walk walked = fido::walk_packet(in, &at);
  fuzz::check(walked != Walk::error, "walking a packet in memory failed");
  fuzz::check(at >= static_cast<std::int64_t>(fido::kPacketHeaderSize) || size < fido::kPacketHeaderSize,
              "a walk ended inside the header");
  fuzz::check(at <= static_cast<std::int64_t>(std::max(size, fido::kPacketHeaderSize)), "a walk ended past the file");
  continue_copy(input, walked);
  append_into_own(in, walked, at);
  ::close(in);
  return 0;
}
