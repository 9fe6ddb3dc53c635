// Where a node's files lie in this run: the holding area, the outbounds of other zones, point
// directories.
#include "mailmgr/outbounds.h"

#include <cerrno>
#include <utility>

#include "common/dosfs.h"
#include "fido/holding_names.h"
#include "fido/parameter_file.h"

namespace zarv {
namespace {

using fido::NodeAddress;
using fido::OutboundDirectory;

// The point directories an outbound holds, as matched by the directory search.
constexpr char kPointDirectories[] = "*.pnt";

bool make_if_missing(const std::string& directory) {
  // An existing directory counts as made without a call to make it.
  if (dos::is_directory(directory)) return true;
  // Another program may make it at the same moment.
  return dos::make_directory(directory) || (errno == EEXIST && dos::is_directory(directory));
}

}  // namespace

const fido::OutboundLayout& layout_of(const ZarvState& state) {
  fido::OutboundLayout& layout = state.layout;
  // The layout is rebuilt only when the holding area or the own zone differs from the one it was
  // worked out for, so a zone learned later takes effect on the next call.
  if (layout.holding != state.settings.holding_area || layout.own_zone != state.node.zone) {
    layout = fido::outbound_layout(state.settings.holding_area, state.node.zone);
  }
  return layout;
}

NodeAddress in_own_zone(const ZarvState& state, NodeAddress address) {
  return fido::in_own_zone(layout_of(state), address);
}

bool is_own(const ZarvState& state, NodeAddress address) {
  // The own zone is filled in first, so an address without a zone is judged as one of the own
  // zone.
  address = in_own_zone(state, address);
  return address.zone == state.node.zone && address.point == 0 &&
         fido::is_own_address(state.params, NodeAddress{address.net, address.node});
}

OutboundDirectory zone_outbound_of(const ZarvState& state, std::int16_t zone) {
  return fido::zone_outbound_of(layout_of(state), zone);
}

fido::NodePlace node_place(const ZarvState& state, NodeAddress node) {
  return fido::node_place(layout_of(state), node);
}

std::string node_directory(const ZarvState& state, NodeAddress node) { return node_place(state, node).directory; }

bool make_node_directory(const ZarvState& state, const fido::NodePlace& place) {
  // While the own zone is unknown every node lies in the holding area, so nothing is made and the
  // call succeeds.
  if (!zones_known(state)) return true;
  // The holding area itself is never made here; only another zone's outbound is.
  if (place.outbound.path != state.settings.holding_area && !make_if_missing(place.outbound.path)) return false;
  return !place.point_directory || make_if_missing(place.directory);
}

bool make_node_directory(const ZarvState& state, NodeAddress node) {
  return make_node_directory(state, node_place(state, node));
}

std::vector<OutboundDirectory> existing_outbounds(const ZarvState& state) {
  std::vector<OutboundDirectory> zones = {zone_outbound_of(state, 0)};
  if (zones_known(state)) {
    std::string_view parent = layout_of(state).holding_on_disk;
    // The trailing separator is dropped to split off the holding area's name: "/fido/out/" gives
    // parent "/fido/" and name "out", so the search is "/fido/out.*".
    parent.remove_suffix(1);
    const std::string_view name = parent.substr(dos::last_component(parent));
    parent = parent.substr(0, parent.size() - name.size());
    for (const std::string& found : dos::find_directories(std::string(parent) + std::string(name) + ".*")) {
      int zone = 0;
      // The own zone's outbound is skipped: the holding area, listed first, already stands for it.
      if (fido::parse_zone_outbound(name, found, &zone) && zone != state.node.zone) {
        const std::string path = std::string(parent) + found + "/";
        zones.push_back(OutboundDirectory{path, static_cast<std::int16_t>(zone), false, {}});
      }
    }
  }
  std::vector<OutboundDirectory> all;
  for (const OutboundDirectory& zone : zones) {
    all.push_back(zone);
    if (!zones_known(state)) continue;
    for (const std::string& found : dos::find_directories(zone.path + kPointDirectories)) {
      NodeAddress boss;
      std::string_view extension;
      // A point directory whose name does not parse as a holding name is passed over; the parsed
      // address becomes the directory's boss.
      if (!fido::parse_holding_name(found, &boss, &extension)) continue;
      all.push_back(OutboundDirectory{zone.path + found + "/", zone.zone, true, boss});
    }
  }
  return all;
}

std::string shown_address(const ZarvState& state, NodeAddress address) {
  address = in_own_zone(state, address);
  // Only a node of the own zone gets the short console form; a point or another zone's node gets
  // the full address.
  if (address.zone == state.node.zone && address.point == 0) return fido::console_address(address);
  return fido::address_text(address);
}

}  // namespace zarv
