// Mail archive commands of route files: "arcto", "hold", "crash", "onehold" and "onecrash".
#include "mailmgr/archive_commands.h"

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/dosfs.h"
#include "mailmgr/archive.h"
#include "mailmgr/flavour.h"
#include "mailmgr/holding_names.h"
#include "mailmgr/zarv_state.h"

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "%04x" of the net: the first four digits of its nodes' names.
std::string net_digits(std::int16_t net) { return address_hex(NodeAddress{net, 0}).substr(0, 4); }

// Bundles the entry's packets; entries that name nothing are passed over.
void add_entry(ZarvState& state, Bundle& bundle, NodeSpec& entry) {
  if (entry.net != NONE) bundle_packets(state, bundle, entry);
}

// The normal packets (with the holding path) that an entry of "onehold" or "onecrash"
// selects; empty when it selects none. A node part OTHERS selects every node of the net, as
// ALL does, like the other commands that take nodes.
std::string one_node_pattern(const std::string& holding, const NodeSpec& entry, std::int16_t own_net) {
  if (entry.net == OURNET) return holding + net_digits(own_net) + "*.OUT";
  if (entry.net == ALL || entry.net == OTHERS) return holding + "*.OUT";
  if (!is_number(entry.net)) return std::string();
  std::int16_t net = static_cast<std::int16_t>(entry.net);
  if (entry.node == ALL || entry.node == OTHERS) return holding + net_digits(net) + "*.OUT";
  if (!is_number(entry.node)) return std::string();
  return normal_packet_name(holding, NodeAddress{net, static_cast<std::int16_t>(entry.node)});
}

}  // namespace

void archive_to_target(ZarvState& state, RouteLine& line, ArchiveTarget& target, char flavour) {
  next_entry(line);
  if (!target.set) {
    const NodeSpec& first = line.entry;
    // The target is a single node: "ournet" names many nodes as well.
    if (first.net == ALL || first.net == OTHERS || first.net == OURNET || first.node == ALL || first.node == OTHERS) {
      con_printf("ERR: can't use `ALL' or `OTHERS' in POLL , line %d\r\n", line.number);
      return;
    }
    if (!is_number(first.net) || !is_number(first.node)) return;
    target.set = true;
    target.address = NodeAddress{static_cast<std::int16_t>(first.net), static_cast<std::int16_t>(first.node)};
  }
  Bundle bundle;
  bundle.target = target.address;
  bundle.flavour = flavour;
  add_entry(state, bundle, line.entry);
  while (entries_left(line)) {
    next_entry(line);
    add_entry(state, bundle, line.entry);
  }
  archive_bundle(state, bundle);
}

void archive_each_node(ZarvState& state, RouteLine& line, char flavour) {
  const std::string& holding = state.settings.holding_area;
  while (entries_left(line)) {
    next_entry(line);
    const NodeSpec entry = line.entry;
    std::string pattern = one_node_pattern(holding, entry, line.own.net);
    if (pattern.empty()) continue;
    // One search: each name found is handled once, so a packet that cannot be moved out is
    // not met again and the command comes to an end.
    for (const std::string& name : dos::find_files(pattern)) {
      NodeAddress node;
      std::string_view ext;
      if (!parse_holding_name(name, node, ext)) continue;
      char first = upper(ext[0]);
      if (first == 'H' || first == 'N' || first == 'M' || first == 'P' || first == 'R') continue;
      if (entry.net == OTHERS && node.net == line.own.net) continue;
      line.entry = NodeSpec{node.net, node.node};
      con_printf("\rONE     %4d/%-4d", node.net, node.node);
      Bundle bundle;
      bundle.target = node;
      bundle.flavour = flavour;
      bundle_packets(state, bundle, line.entry);
      archive_bundle(state, bundle);
    }
  }
}
