// Where a node's files lie. Once the own zone is known (a node settings file was given) the
// holding area holds the files of the own zone's nodes, the outbound of another zone is the
// directory beside it named with the zone ("outb.002" beside "outb"), and a point's files lie in
// its boss's point directory in the boss's outbound ("00640005.pnt/00000001.OUT"). Until then
// the holding area is the only outbound and every address names a node's files in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fido/node_address.h"

namespace zarv {

struct ZarvState;

// One directory of node files and the zone of the nodes that its names stand for.
struct Outbound {
  std::string path;       // ends in "/"
  std::int16_t zone = 0;  // 0 while zones are not known
  bool points = false;    // a point directory: its names stand for points of the boss
  fido::NodeAddress boss;
};

// The address a file name of the outbound stands for, from the address its eight hex digits
// give: a node of the outbound's zone, or a point of the boss.
fido::NodeAddress address_in(const Outbound& outbound, fido::NodeAddress named);

// True when the own zone is known.
bool zones_known(const ZarvState& state);

// The address with the own zone where it has none.
fido::NodeAddress in_own_zone(const ZarvState& state, fido::NodeAddress address);

// True when the address (in the own zone where it names none) is one of this system's own:
// its zone is the own zone and its net and node one of the own addresses; a point is not.
bool is_own(const ZarvState& state, fido::NodeAddress address);

// The outbound of a zone: the holding area for the own zone, for zone 0 and while zones are
// not known, otherwise the zone's outbound beside the holding area.
Outbound zone_outbound_of(const ZarvState& state, std::int16_t zone);

// The directory of a node's files (ending in "/"): its zone's outbound, or for a point its
// boss's point directory there.
std::string node_directory(const ZarvState& state, fido::NodeAddress node);

// The address whose eight hex digits name the node's files in that directory: a point's files
// are named by net 0 and the point number.
fido::NodeAddress files_address(fido::NodeAddress node);

// Makes the directory of the node's files where it is missing (a zone outbound, a point
// directory). False with errno set when it cannot be made.
bool make_node_directory(const ZarvState& state, fido::NodeAddress node);

// The outbounds that exist: the holding area, then the zone outbounds beside it, and after
// each of them its point directories (their zone is the outbound's).
std::vector<Outbound> existing_outbounds(const ZarvState& state);

// The address as the console shows it: "%4d/%-4d" for a node of the own zone, "Z:N/M.P"
// otherwise.
std::string shown_address(const ZarvState& state, fido::NodeAddress address);

}  // namespace zarv
