// The current packet: opening (creating or continuing) a node's packet and closing it.
#pragma once

#include "fido/node_address.h"
#include "mailmgr/zarv_state.h"

namespace zarv {

// Closes the current packet if one is open, then makes the packet of the flavour for the
// destination the current packet, positioned on its end marker, where the next packed
// message goes. With verbose it writes " ... To: %4d/%-4d", " (CRASH)" or " (HOLD)", and
// " (append)" when it continues a packet. True when the packet was created, false when it
// was continued. A packet that cannot be made or continued ends the run:
// "\r\nCan't create OUT file\r\n" and exit code 1.
bool open_packet(ZarvState& state, char flavour, fido::NodeAddress destination, bool verbose);

// Closes the current packet, if one is open. The packet ends with its end marker.
void close_packet(ZarvState& state);


}  // namespace zarv
