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
// of its flavour. It is written under a temporary name that the mailer ignores (an existing
// packet is copied there first) and put in place by the commit of packing, once the messages
// in it can be marked.
struct DestinationPacket {
  fido::PacketFile file;        // the temporary, named for the packet (fd -1: not open)
  std::string temporary;        // the temporary's path
  fido::PacketHeader header{};  // a new packet's header
  bool started = false;         // the file holds a packet (at least a header and end marker)
  bool is_new = false;          // no packet of the name existed
};

// Opens the destination's packet of the flavour in its temporary: an existing one is copied
// and continued at its end marker (" (append)" is written), otherwise a new one is begun,
// empty. A name the holding area's listing does not hold is taken as free without opening
// it. False (errno set) when the packet can be neither continued nor made.
bool open_destination_packet(ZarvState& state, DestinationPacket& packet, char flavour, fido::NodeAddress destination);

// Makes the file hold a packet: a new packet's header and end marker are written. False
// (errno set) when they cannot be.
bool start_destination_packet(DestinationPacket& packet);

// Writes packed messages, given as parts one after the other, into the packet with one
// gathered write: a new packet whole, an existing one appended. On failure the packet is as
// it was (a new one still unwritten).
bool write_destination_messages(DestinationPacket& packet, const struct iovec* parts, std::size_t count);

// Closes the packet and gives it to the commit of packing (a new packet that never got a
// message is written with its header alone, as every opened packet is left), or with fds
// puts its descriptor there for the caller to close with others. False (errno set) when the
// packet cannot be written: its temporary goes.
bool close_destination_packet(DestinationPacket& packet, PackingCommit& commit, std::vector<int>* fds = nullptr);

}  // namespace zarv
