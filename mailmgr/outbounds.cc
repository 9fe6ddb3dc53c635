// Where a node's files lie: the holding area, the outbounds of other zones, point directories.
#include "mailmgr/outbounds.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "common/dosfs.h"
#include "fido/holding_names.h"
#include "fido/parameter_file.h"
#include "mailmgr/zarv_state.h"

namespace zarv {
namespace {

using fido::NodeAddress;

constexpr char kPointDirectories[] = "*.pnt";

// The holding area as spelled on disk; by its absolute path when it is given as "." or "..",
// which name no directory that another could stand beside.
std::string holding_on_disk(const ZarvState& state) {
  std::string path = dos::resolve(state.settings.holding_area);
  if (fido::zone_outbound(path, 1).empty()) {
    char real[PATH_MAX];
    if (realpath(path.empty() ? "." : path.c_str(), real) != nullptr) path = std::string(real) + "/";
  }
  return path;
}

Outbound of_zone(std::string path, std::int16_t zone) { return Outbound{std::move(path), zone, false, {}}; }

bool make_if_missing(const std::string& directory) {
  if (dos::is_directory(directory)) return true;
  // Another program may make it at the same moment.
  return dos::make_directory(directory) || (errno == EEXIST && dos::is_directory(directory));
}

}  // namespace

NodeAddress address_in(const Outbound& outbound, NodeAddress named) {
  if (outbound.points) return NodeAddress{outbound.boss.net, outbound.boss.node, outbound.zone, named.node};
  return NodeAddress{named.net, named.node, outbound.zone, 0};
}

bool zones_known(const ZarvState& state) { return state.node.zone != 0; }

NodeAddress in_own_zone(const ZarvState& state, NodeAddress address) {
  if (address.zone == 0) address.zone = state.node.zone;
  return address;
}

bool is_own(const ZarvState& state, NodeAddress address) {
  address = in_own_zone(state, address);
  return address.zone == state.node.zone && address.point == 0 &&
         fido::is_own_address(state.params, NodeAddress{address.net, address.node});
}

Outbound zone_outbound_of(const ZarvState& state, std::int16_t zone) {
  if (!zones_known(state) || zone == 0 || zone == state.node.zone) {
    return of_zone(state.settings.holding_area, state.node.zone);
  }
  return of_zone(fido::zone_outbound(holding_on_disk(state), zone), zone);
}

std::string node_directory(const ZarvState& state, NodeAddress node) {
  const Outbound outbound = zone_outbound_of(state, node.zone);
  if (!zones_known(state) || node.point == 0) return outbound.path;
  return fido::point_directory(outbound.path, NodeAddress{node.net, node.node});
}

NodeAddress files_address(NodeAddress node) {
  if (node.point != 0) return fido::point_files_address(node);
  return NodeAddress{node.net, node.node};
}

bool make_node_directory(const ZarvState& state, NodeAddress node) {
  if (!zones_known(state)) return true;
  const Outbound outbound = zone_outbound_of(state, node.zone);
  if (outbound.path != state.settings.holding_area && !make_if_missing(outbound.path)) return false;
  return node.point == 0 || make_if_missing(node_directory(state, node));
}

std::vector<Outbound> existing_outbounds(const ZarvState& state) {
  std::vector<Outbound> zones = {of_zone(state.settings.holding_area, state.node.zone)};
  if (zones_known(state)) {
    const std::string holding = holding_on_disk(state);
    std::string_view parent = holding;
    parent.remove_suffix(1);
    const std::string_view name = parent.substr(dos::last_component(parent));
    parent = parent.substr(0, parent.size() - name.size());
    for (const std::string& found : dos::find_directories(std::string(parent) + std::string(name) + ".*")) {
      int zone = 0;
      if (fido::parse_zone_outbound(name, found, &zone) && zone != state.node.zone) {
        zones.push_back(of_zone(std::string(parent) + found + "/", static_cast<std::int16_t>(zone)));
      }
    }
  }
  std::vector<Outbound> all;
  for (const Outbound& zone : zones) {
    all.push_back(zone);
    if (!zones_known(state)) continue;
    for (const std::string& found : dos::find_directories(zone.path + kPointDirectories)) {
      NodeAddress boss;
      std::string_view extension;
      if (!fido::parse_holding_name(found, &boss, &extension)) continue;
      all.push_back(Outbound{zone.path + found + "/", zone.zone, true, boss});
    }
  }
  return all;
}

std::string shown_address(const ZarvState& state, NodeAddress address) {
  address = in_own_zone(state, address);
  if (address.zone == state.node.zone && address.point == 0) return fido::console_address(address);
  return fido::address_text(address);
}

}  // namespace zarv
