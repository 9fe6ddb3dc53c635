// The outbound layout: where a node's files lie and what a name in an outbound stands for.
//
// Until the own zone is known the holding area is the only outbound and every address names
// a node's files in it. Once it is known (a node settings file gives it) the holding area
// holds the files of the own zone's nodes, the outbound of another zone is the directory
// beside it named with the zone ("outb.002" beside "outb"), and a point's files lie in its
// boss's point directory in the boss's outbound ("00640005.pnt/00000001.OUT"), named by net 0
// and the point number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fido/node_address.h"

namespace fido {

// One directory of node files and what its names stand for.
struct OutboundDirectory {
  std::string path;       // ends in a separator
  std::int16_t zone = 0;  // the zone of the nodes its names stand for; 0 while not known
  bool points = false;    // a point directory: its names stand for points of the boss
  NodeAddress boss;
};

// The layout of one node's outbounds, worked out once: the holding area as given and as
// spelled on disk, and the own zone (0 while it is not known).
struct OutboundLayout {
  std::string holding;          // as given, ending in a separator
  std::string holding_on_disk;  // as spelled on disk; by its absolute path when given as "."
                                // or "..", which name no directory another could stand beside
  std::int16_t own_zone = 0;
};

// The layout of the holding area (ending in a separator, or empty for bare names) and the own
// zone. The holding area is looked up on disk only where a zone outbound may be needed.
OutboundLayout outbound_layout(std::string_view holding, std::int16_t own_zone);

inline bool zones_known(const OutboundLayout& layout) { return layout.own_zone != 0; }

// The address with the own zone where it has none.
NodeAddress in_own_zone(const OutboundLayout& layout, NodeAddress address);

// The outbound of a zone: the holding area for the own zone, for zone 0 and while zones are
// not known, otherwise the zone's outbound beside the holding area.
OutboundDirectory zone_outbound_of(const OutboundLayout& layout, std::int16_t zone);

// Where a node's files lie.
struct NodePlace {
  OutboundDirectory outbound;  // the outbound of the node's zone
  std::string directory;       // that outbound, or for a point its boss's point directory there
  NodeAddress files;           // the address whose eight hex digits name the files there
  bool point_directory = false;
};

NodePlace node_place(const OutboundLayout& layout, NodeAddress node);

// The address a file name of the outbound stands for, from the address its eight hex digits
// give: a node of the outbound's zone, or a point of the boss.
NodeAddress address_in(const OutboundDirectory& outbound, NodeAddress named);

// What a directory of node files is, told by its name and its neighbour on disk: the outbound
// of another zone beside the holding area ("outb.002" beside "outb"), a node's point
// directory ("00640005.pnt", its zone told when it lies in such an outbound), or a holding
// area whose zone is not told (zone 0).
OutboundDirectory outbound_directory_of(std::string_view path);

}  // namespace fido
