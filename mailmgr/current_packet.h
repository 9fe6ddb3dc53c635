// A node's packet from opening to closing, one way for packing and for the route commands:
// opened (an existing packet continued at its end marker, or a new one begun under a
// temporary name), written, given its own name, closed.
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

// How a node's packet was opened.
enum class PacketOpened {
  continued,  // an existing packet, positioned on its end marker
  created,    // a new packet: its temporary, empty until started (or, where a file too short
              // for a packet had the name, that file begun anew in place)
  failed,     // neither (errno set)
};

// Where an existing packet is continued: in place (the route commands, under their merge
// records), or in a copy under the temporary name that takes the packet's place when the
// commit of packing puts it there, so that until then the mailer sends the packet as it was.
enum class PacketCopy { in_place, in_copy };

// Opens the node's packet of the flavour: an existing one is continued at its end marker (in
// place or in a copy), otherwise the temporary of a new one is made, empty. A name the holding area's listing does not hold is taken as free without
// opening it. A file that exists but cannot be opened is never created over.
PacketOpened open_node_packet(ZarvState& state, NodePacket& packet, char flavour, fido::NodeAddress destination,
                              PacketCopy copy = PacketCopy::in_place);

// Makes the file hold a packet: a new packet's header and end marker are written. False
// (errno set) when they cannot be.
bool start_node_packet(NodePacket& packet);

// Writes packed messages, given as parts one after the other, into the packet with one
// gathered write: a new packet whole, an existing one appended. On failure the packet is as
// it was (a new one still unwritten).
bool write_node_messages(NodePacket& packet, const struct iovec* parts, std::size_t count);

// Gives a new packet its own name. Where another program made a packet of that name
// meanwhile, the new packet's messages are appended to it instead and *moved_by tells how
// far their offsets moved. False (errno set) when neither can be done: the temporary is
// removed.
bool place_node_packet(NodePacket& packet, std::int64_t* moved_by);

// Closes the packet, or with fds puts its descriptor there for the caller to close with
// others. A new packet that never got a message is written empty and placed, as every opened
// packet is left; false (errno set) when that cannot be done.
bool close_node_packet(NodePacket& packet, std::vector<int>* fds = nullptr);

// Closes a packet that packing wrote under its temporary name and hands it to the commit of
// packing (a new packet that never got a message is written with its header alone, as every
// opened packet is left), or with fds puts its descriptor there for the caller to close with
// others. False (errno set) when the packet cannot be written: its temporary goes.
bool hand_to_commit(NodePacket& packet, PackingCommit& commit, std::vector<int>* fds = nullptr);

// The route commands' current packet: closes the one open, then opens the node's packet of
// the flavour, a new one made and placed at once (header and end marker), positioned on its
// end marker. True when the packet was created, false when it was continued. A packet that
// cannot be made or continued ends the run: "\r\nCan't create OUT file\r\n" and exit code 1.
bool open_packet(ZarvState& state, char flavour, fido::NodeAddress destination);

// Closes the current packet, if one is open. The packet ends with its end marker.
void close_packet(ZarvState& state);

}  // namespace zarv
