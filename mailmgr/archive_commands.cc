// Mail archive commands of route files: "arcto", "hold", "crash", "onehold" and "onecrash".
#include "mailmgr/archive_commands.h"

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/dosfs.h"
#include "fido/holding_names.h"
#include "mailmgr/archive.h"
#include "mailmgr/claims.h"
#include "mailmgr/node_patterns.h"
#include "mailmgr/outbounds.h"
#include "mailmgr/zarv_state.h"

namespace zarv {
namespace {

using fido::NodeAddress;

// A mail archive and its attach list lie in the holding area: its target is a node of the own
// zone. False (said, with the line number) for a node of another zone.
bool own_zone_target(ZarvState& state, std::int16_t zone, int line_number) {
  if (zone_outbound_of(state, zone).path == state.settings.holding_area) return true;
  con_printf("ERR: mail archives are made for nodes of the own zone, line %d\r\n", line_number);
  carried_on(state);
  return false;
}

// Bundles the entry's packets; entries that name nothing are passed over.
void add_entry(ZarvState& state, Bundle& bundle, NodeSpec& entry) {
  if (entry.net != NONE) bundle_packets(state, bundle, entry);
}

}  // namespace

void archive_to_target(ZarvState& state, RouteLine& line, ArchiveTarget& target, char flavour) {
  next_entry(line);
  if (!target.set) {
    // The target is a single node (its wrong use is told in the words "poll" tells it in).
    NodeAddress node;
    if (!one_node(state, line.entry, "POLL", line.number, &node)) return;
    if (!own_zone_target(state, node.zone, line.number)) return;
    target.set = true;
    target.address = node;
  }
  // While the mailer works on the target, its archive and attach list are not changed: the
  // line's packets stay where they are for the next run.
  if (!claim(state, target.address)) return;
  Bundle bundle;
  bundle.target = target.address;
  bundle.flavour = flavour;
  add_entry(state, bundle, line.entry);
  while (entries_left(line)) {
    next_entry(line);
    add_entry(state, bundle, line.entry);
  }
  archive_bundle(state, bundle);
  release_node(state.busy, target.address);
}

void archive_each_node(ZarvState& state, RouteLine& line, char flavour) {
  while (entries_left(line)) {
    next_entry(line);
    const NodeSpec entry = line.entry;
    const std::string stem = entry_stem(entry, line.own.net);
    if (stem.empty() || !own_zone_target(state, entry.zone, line.number)) continue;
    const fido::OutboundDirectory where = zone_outbound_of(state, entry.zone);
    const std::string& holding = where.path;
    // One search: each name found is handled once, so a packet that cannot be moved out is
    // not met again and the command comes to an end.
    for (const std::string& name : dos::find_files(holding + stem + "OUT")) {
      NodeAddress named;
      std::string_view ext;
      if (!fido::parse_holding_name(name, &named, &ext)) continue;
      if (stays_put(ext)) continue;
      const NodeAddress node = address_in(where, named);
      if (entry.net == OTHERS && node.net == line.own.net) continue;
      line.entry = NodeSpec{node.net, node.node, entry.zone};
      if (!claim(state, node)) continue;
      con_printf("\rONE     %s", shown_address(state, node).c_str());
      Bundle bundle;
      bundle.target = node;
      bundle.flavour = flavour;
      bundle_packets(state, bundle, line.entry);
      archive_bundle(state, bundle);
      release_node(state.busy, node);
    }
  }
}

}  // namespace zarv
