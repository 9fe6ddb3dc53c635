// Packets: the header, every packed message and how the packet ends, with byte offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fido/byte_source.h"
#include "fido/packet.h"
#include "fido/packet_walk.h"
#include "nodedump/dump_state.h"

namespace nodedump {

// What a packet holds and what is wrong with it, read without keeping its messages.
struct PacketCheck {
  std::int64_t size = 0;
  bool header_whole = false;
  fido::PacketHeaderFields header;
  fido::PacketWalk walk;    // in the reading chosen (NUL-ended texts or padded dates)
  fido::AfterMarker after;  // the bytes after the end marker
  std::vector<Problem> problems;
};

// Reads the header and walks the messages. Bytes after the end marker are no problem (packers
// pad, and tossers accept it); a message cut off, bytes that are no message, a missing end
// marker, a short header and a type other than 2 are.
PacketCheck check_packet(const fido::ByteSource& source);

// The report of a packet: header, each message, the end, problems. key: the JSON member it
// goes under inside another report (nullptr: an element of the list it is in). True when
// the packet is well-formed.
bool show_packet(DumpState& state, const std::string& label, const fido::ByteSource& source, const char* key);

// The report of a file holding one packed message without a packet header.
void show_packed_message(DumpState& state, const std::string& label, const fido::ByteSource& source);

}  // namespace nodedump
