// The outbound layout: where a node's files lie and what a name in an outbound stands for.
#include "fido/outbound_layout.h"

#include <climits>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "common/ascii.h"
#include "common/dosfs.h"
#include "fido/holding_names.h"

namespace fido {
namespace {

// The directory's last component and the path before it ("a/outb/" gives "a/" and "outb").
std::pair<std::string, std::string> split_directory(std::string_view dir) {
  std::string path(dir);
  while (path.size() > 1 && dos::is_separator(path.back())) path.pop_back();
  const std::size_t cut = dos::last_component(path);
  return {path.substr(0, cut), path.substr(cut)};
}

}  // namespace

OutboundLayout outbound_layout(std::string_view holding, std::int16_t own_zone) {
  OutboundLayout layout;
  layout.holding = std::string(holding);
  layout.own_zone = own_zone;
  // Without a zone or a holding area nothing is looked up on disk, and holding_on_disk stays
  // empty.
  if (own_zone == 0 || holding.empty()) return layout;
  layout.holding_on_disk = dos::resolve(holding);
  // When no zone-1 outbound can be named from the resolved spelling, the absolute path from
  // realpath replaces it, with an empty path taken as "."; if realpath fails, the spelling stays
  // as it was.
  if (zone_outbound(layout.holding_on_disk, 1).empty()) {
    char real[PATH_MAX];
    const std::string& path = layout.holding_on_disk;
    if (realpath(path.empty() ? "." : path.c_str(), real) != nullptr) layout.holding_on_disk = std::string(real) + "/";
  }
  return layout;
}

NodeAddress in_own_zone(const OutboundLayout& layout, NodeAddress address) {
  // Only a zero zone is filled in; net, node and point are kept.
  if (address.zone == 0) address.zone = layout.own_zone;
  return address;
}

OutboundDirectory zone_outbound_of(const OutboundLayout& layout, std::int16_t zone) {
  // The own zone uses the holding area as given; other zones are built from the on-disk spelling.
  if (!zones_known(layout) || zone == 0 || zone == layout.own_zone) {
    return OutboundDirectory{layout.holding, layout.own_zone, false, {}};
  }
  return OutboundDirectory{zone_outbound(layout.holding_on_disk, zone), zone, false, {}};
}

NodePlace node_place(const OutboundLayout& layout, NodeAddress node) {
  NodePlace place;
  place.outbound = zone_outbound_of(layout, node.zone);
  // A point gets its own directory only once zones are known; before that, 261/5 point 3 falls
  // back to the node's own files in the holding area.
  place.point_directory = zones_known(layout) && node.point != 0;
  // The point directory is named by the boss's net and node alone.
  place.directory = place.point_directory ? point_directory(place.outbound.path, NodeAddress{node.net, node.node})
                                          : place.outbound.path;
  // Until zones are known an address names no point: the node's own files.
  place.files = place.point_directory ? point_files_address(node) : NodeAddress{node.net, node.node};
  return place;
}

NodeAddress address_in(const OutboundDirectory& outbound, NodeAddress named) {
  // In a point directory the name's node field is the point number and its net is ignored, so {0,
  // 7} under boss 5020/9 in zone 2 stands for 5020/9 point 7.
  if (outbound.points) return NodeAddress{outbound.boss.net, outbound.boss.node, outbound.zone, named.node};
  return NodeAddress{named.net, named.node, outbound.zone, 0};
}

OutboundDirectory outbound_directory_of(std::string_view path) {
  OutboundDirectory place;
  place.path = std::string(path);
  auto [parent, name] = split_directory(dos::resolve(path));
  std::string_view extension;
  // A name like "00640005.pnt" (any case) makes this a point directory, and the zone is then read
  // from the directory above it.
  if (parse_holding_name(name, &place.boss, &extension) && ascii::same_letters(extension, "pnt")) {
    place.points = true;
    std::tie(parent, name) = split_directory(parent);
  }
  // A name like "outb.002" counts as a zone outbound only if the part before the dot is non-empty
  // and a directory of that name lies beside it; "other.003" with no "other" keeps zone 0.
  const std::size_t dot = name.rfind('.');
  int zone = 0;
  if (dot != std::string::npos && dot > 0 && parse_zone_outbound(name.substr(0, dot), name, &zone) &&
      dos::is_directory(parent + name.substr(0, dot))) {
    place.zone = static_cast<std::int16_t>(zone);
  }
  return place;
}

}  // namespace fido
