// Route commands: what each command of a route file does to the holding area.
//
// "leave" and "route" work through one directory search each: a file they rename or merge
// never matches again and a file they pass over is passed over again, so searching again
// after every change would give the same files in the same order.
#include "mailmgr/route_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "common/console.h"
#include "common/dosfs.h"
#include "mailmgr/archive_commands.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/flavour.h"
#include "mailmgr/holding_names.h"
#include "mailmgr/zarv_state.h"

namespace {

// Nets below this one have no host that routes for them.
constexpr std::uint16_t kFirstRoutedNet = 100;
constexpr std::size_t kHexDigits = 4;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string hex4(std::int32_t number) {
  char text[kHexDigits + 1];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(static_cast<std::uint16_t>(number)));
  return text;
}

// The name pattern (without directory) that an entry selects, before the extension part:
// "%04x%04x." for a node, "%04x*." for a net, "*." for every net. Empty when the entry
// selects nothing. A node part OTHERS selects every node of the net, as ALL does.
std::string entry_stem(const NodeSpec& entry, std::int16_t own_net) {
  if (entry.net == OURNET) return hex4(own_net) + "*.";
  if (entry.net == ALL || entry.net == OTHERS) return "*.";
  if (!is_number(entry.net)) return "";
  if (entry.node == ALL || entry.node == OTHERS) return hex4(entry.net) + "*.";
  if (!is_number(entry.node)) return "";
  return hex4(entry.net) + hex4(entry.node) + ".";
}

// "leave": packets and attach lists of the selected nodes get no-send names.
void leave(ZarvState& state, RouteLine& line) {
  const std::string& holding = state.settings.holding_area;
  while (entries_left(line)) {
    next_entry(line);
    const NodeSpec entry = line.entry;
    std::string stem = entry_stem(entry, line.own.net);
    if (stem.empty()) continue;
    for (const std::string& name : dos::find_files(holding + stem + "*")) {
      NodeAddress address;
      std::string_view ext;
      if (!parse_holding_name(name, address, ext)) continue;
      // Hold files, no-send names, mail archives, requests and every other file that is no
      // packet or attach list keep their names.
      char first = upper(ext[0]);
      if (first == 'H' || first == 'N' || first == 'M' || first == 'P' || first == 'R') continue;
      std::string_view kind = ext.substr(1);
      if (!(upper(kind[0]) == 'U' && upper(kind[1]) == 'T') && !(upper(kind[0]) == 'L' && upper(kind[1]) == 'O')) {
        continue;
      }
      if (entry.net == OTHERS && address.net == line.own.net) continue;
      con_printf("\rLEAVE   %4d/%-4d", address.net, address.node);
      std::string old_path = holding + name;
      std::string new_path = holding + name.substr(0, name.size() - 3) + "N" + first + upper(ext[2]);
      if (!dos::rename_file(old_path, new_path)) {
        con_printf("\r\nCould not rename '%s' to '%s'\r\n", old_path.c_str(), new_path.c_str());
        end_run(state, 1);
      }
    }
  }
}

// "send": no-send files of the selected nodes get their names back.
void send(ZarvState& state, RouteLine& line) {
  while (entries_left(line)) {
    next_entry(line);
    std::string stem = entry_stem(line.entry, line.own.net);
    if (!stem.empty()) change_flavour(state.settings.holding_area, stem + "N*", kRestoreMode, false);
  }
}

struct FlavourCommand {
  RouteCommand command;
  char target;
  std::array<const char*, 4> extensions;  // in this order; nullptr ends the list
};

constexpr std::array<FlavourCommand, 5> kFlavourCommands = {{
    {RouteCommand::kDirect, 'D', {"OUT", "FLO", nullptr, nullptr}},
    {RouteCommand::kNormhold, 'H', {"OUT", "FLO", "DUT", "DLO"}},
    {RouteCommand::kNormcrash, 'C', {"OUT", "FLO", "DUT", "DLO"}},
    {RouteCommand::kUnhold, kToNormal, {"HUT", "HLO", nullptr, nullptr}},
    {RouteCommand::kUncrash, kToNormal, {"CUT", "CLO", nullptr, nullptr}},
}};

// "direct", "normhold", "normcrash", "unhold", "uncrash".
void change_nodes_flavour(ZarvState& state, RouteLine& line, const FlavourCommand& how) {
  while (entries_left(line)) {
    next_entry(line);
    std::string stem = entry_stem(line.entry, line.own.net);
    if (stem.empty()) continue;
    for (const char* ext : how.extensions) {
      if (ext) change_flavour(state.settings.holding_area, stem + ext, how.target, false);
    }
  }
}

// "poll": every node named gets a packet to be sent, unless it has one.
void poll(ZarvState& state, RouteLine& line) {
  const std::string& holding = state.settings.holding_area;
  while (entries_left(line)) {
    line.entry.node = NONE;
    next_entry(line);
    const NodeSpec entry = line.entry;
    // "ournet" names many nodes as well.
    if (entry.net == ALL || entry.net == OTHERS || entry.net == OURNET || entry.node == ALL || entry.node == OTHERS) {
      con_printf("ERR: can't use `ALL' or `OTHERS' in POLL , line %d\r\n", line.number);
      continue;
    }
    if (!is_number(entry.node) || !is_number(entry.net)) continue;
    NodeAddress node{static_cast<std::int16_t>(entry.net), static_cast<std::int16_t>(entry.node)};
    con_write("\rPOLL    ");
    bool sendable = false;
    for (const std::string& name : dos::find_files(holding + address_hex(node) + ".?UT")) {
      if (upper(name[name.size() - 3]) != kFlavourHold) sendable = true;
    }
    if (!sendable) {
      open_packet(state, kFlavourNormal, node, false);
      close_packet(state);
    }
    con_printf("%4d/%-4d", node.net, node.node);
  }
}

// "route": normal packets go into the packet of their net's host. The names come sorted, so
// the nodes of one net follow each other and their host's packet stays open for all of them.
void route(ZarvState& state) {
  const std::string& holding = state.settings.holding_area;
  bool host_open = false;
  NodeAddress host;
  for (const std::string& name : dos::find_files(holding + "*.OUT")) {
    NodeAddress address;
    std::string_view ext;
    if (!parse_holding_name(name, address, ext)) continue;
    if (address.node == 0 || static_cast<std::uint16_t>(address.net) < kFirstRoutedNet ||
        dos::exists(normal_attach_list_name(holding, address))) {
      continue;
    }
    if (!host_open || host.net != address.net) {
      host = NodeAddress{address.net, 0};
      open_packet(state, kFlavourNormal, host, false);
      host_open = true;
    }
    std::string node_path = normal_packet_name(holding, address);
    int in = dos::open_file(node_path, O_RDONLY);
    bool ok = in >= 0 && append_packet_messages(state.packet, in);
    if (in >= 0) ::close(in);
    if (!ok) {
      std::string label = "Can't merge '" + node_path + "' into '" + state.packet.path + "'";
      error_line(label.c_str());
    } else if (!dos::remove_file(node_path)) {
      error_line(("Can't delete " + node_path).c_str());
    }
  }
  if (host_open) close_packet(state);
}

void carry_out(void* context, RouteLine& line, ArchiveTarget& target) {
  carry_out_route_line(*static_cast<ZarvState*>(context), line, target);
}

}  // namespace

void carry_out_route_line(ZarvState& state, RouteLine& line, ArchiveTarget& target) {
  switch (line.command) {
    case RouteCommand::kArcto:
      archive_to_target(state, line, target, kFlavourDirect);
      return;
    case RouteCommand::kHold:
      archive_to_target(state, line, target, kFlavourHold);
      return;
    case RouteCommand::kCrash:
      archive_to_target(state, line, target, kFlavourCrash);
      return;
    case RouteCommand::kOnehold:
      archive_each_node(state, line, kFlavourHold);
      return;
    case RouteCommand::kOnecrash:
      archive_each_node(state, line, kFlavourCrash);
      return;
    case RouteCommand::kLeave:
      leave(state, line);
      return;
    case RouteCommand::kSend:
      send(state, line);
      return;
    case RouteCommand::kDocrash:
      change_flavour(state.settings.holding_area, "*.NC?", kRestoreMode, false);
      return;
    case RouteCommand::kPoll:
      poll(state, line);
      return;
    case RouteCommand::kRoute:
      route(state);
      return;
    default:
      break;
  }
  for (const FlavourCommand& how : kFlavourCommands) {
    if (how.command == line.command) change_nodes_flavour(state, line, how);
  }
}

void run_route_file(ZarvState& state, const std::string& path, char tag) {
  if (path.empty()) return;
  // A directory opens on this system but holds no lines: it is no route file.
  std::FILE* file = dos::is_directory(path) ? nullptr : dos::open_stream(path, "rb");
  if (!file) {
    con_printf("\r\nCan't open route file (%s)\r\n", path.c_str());
    return;
  }
  interpret_route_file(file, tag, state.params.primary, carry_out, &state);
  std::fclose(file);
}

void normalize_holding_area(ZarvState& state) {
  change_flavour(state.settings.holding_area, "*.N*", kRestoreMode, true);
}
