// Where a node's files lie in this run: the formats library's outbound layout over the run's
// holding area and own zone, worked out once (a node settings file gives the own zone; until
// then the holding area is the only outbound).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fido/node_address.h"
#include "fido/outbound_layout.h"
#include "mailmgr/zarv_state.h"

namespace zarv {

using fido::address_in;

// The run's outbound layout.
const fido::OutboundLayout& layout_of(const ZarvState& state);

// True when the own zone is known.
inline bool zones_known(const ZarvState& state) { return state.node.zone != 0; }

// The address with the own zone where it has none.
fido::NodeAddress in_own_zone(const ZarvState& state, fido::NodeAddress address);

// True when the address (in the own zone where it names none) is one of this system's own:
// its zone is the own zone and its net and node one of the own addresses; a point is not.
bool is_own(const ZarvState& state, fido::NodeAddress address);

// The outbound of a zone: the holding area for the own zone, for zone 0 and while zones are
// not known, otherwise the zone's outbound beside the holding area.
fido::OutboundDirectory zone_outbound_of(const ZarvState& state, std::int16_t zone);

// Where the node's files lie.
fido::NodePlace node_place(const ZarvState& state, fido::NodeAddress node);

// The directory of a node's files (ending in "/"): its zone's outbound, or for a point its
// boss's point directory there.
std::string node_directory(const ZarvState& state, fido::NodeAddress node);

// Makes the directory of the node's files where it is missing (a zone outbound, a point
// directory). False with errno set when it cannot be made.
bool make_node_directory(const ZarvState& state, const fido::NodePlace& place);
bool make_node_directory(const ZarvState& state, fido::NodeAddress node);

// The outbounds that exist: the holding area, then the zone outbounds beside it, and after
// each of them its point directories (their zone is the outbound's).
std::vector<fido::OutboundDirectory> existing_outbounds(const ZarvState& state);

// The address as the console shows it: "%4d/%-4d" for a node of the own zone, "Z:N/M.P"
// otherwise.
std::string shown_address(const ZarvState& state, fido::NodeAddress address);

}  // namespace zarv
