// The current packet: opening (creating or continuing) a node's packet and closing it; and
// the packets of the destination being packed, one per flavour.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fido/node_address.h"
#include "fido/packet.h"
#include "mailmgr/zarv_state.h"

namespace zarv {

// Writes " ... To: %4d/%-4d" (for a node of another zone or a point " ... To: Z:N/M.P"), then
// " (CRASH)" or " (HOLD)" for those flavours.
void show_packet(const ZarvState& state, char flavour, fido::NodeAddress destination);

// Reports a packet that cannot be made or continued and ends the run:
// "\r\nCan't create OUT file\r\n", the path with errno's text, exit code 1.
[[noreturn]] void cannot_make(ZarvState& state, const std::string& path);

// Closes the current packet if one is open, then makes the packet of the flavour for the
// destination the current packet, positioned on its end marker, where the next packed
// message goes. With verbose it writes " ... To: %4d/%-4d", " (CRASH)" or " (HOLD)", and
// " (append)" when it continues a packet. True when the packet was created, false when it
// was continued. A packet that cannot be made or continued ends the run:
// "\r\nCan't create OUT file\r\n" and exit code 1.
bool open_packet(ZarvState& state, char flavour, fido::NodeAddress destination, bool verbose);

// Closes the current packet, if one is open. The packet ends with its end marker.
void close_packet(ZarvState& state);

// A packet of the destination being packed, opened once for all the destination's messages
// of its flavour. A new packet is made under a temporary name that the mailer ignores and
// first written whole (header, messages, end marker), then given its own name.
struct DestinationPacket {
  fido::PacketFile file;        // the packet, or its temporary while it is new (fd -1: not open)
  std::string temporary;        // the temporary's path while the packet is new, else empty
  fido::PacketHeader header{};  // the new packet's header
  bool started = false;         // the file holds a packet (at least a header and end marker)
};

// Opens the destination's packet of the flavour: an existing one is continued at its end
// marker (" (append)" is written), otherwise the temporary of a new one is made, empty. A name
// the holding area's listing does not hold is taken as free without opening it. False (errno
// set) when the packet can be neither continued nor made.
bool open_destination_packet(ZarvState& state, DestinationPacket& packet, char flavour, fido::NodeAddress destination);

// Makes the file hold a packet: a new packet's header and end marker are written. False
// (errno set) when they cannot be.
bool start_destination_packet(DestinationPacket& packet);

// Writes packed messages, given as parts one after the other, into the packet with one
// gathered write: a new packet whole, an existing one appended. On failure the packet is as
// it was (a new one still unwritten).
bool write_destination_messages(DestinationPacket& packet, const struct iovec* parts, std::size_t count);

// Gives a new packet its own name. Where another program made a packet of that name
// meanwhile, the new packet's messages are appended to it instead and *moved_by tells how
// far their offsets moved. False (errno set) when neither can be done: the temporary is
// removed.
bool place_destination_packet(DestinationPacket& packet, std::int64_t* moved_by);

// Closes the packet, or with fds puts its descriptor there for the caller to close with
// others. A new packet that never got a message is written empty and placed, as every opened
// packet is left; false (errno set) when that cannot be done.
bool close_destination_packet(DestinationPacket& packet, std::vector<int>* fds = nullptr);


}  // namespace zarv
