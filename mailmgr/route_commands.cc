// Route commands: what each command of a route file does to the holding area.
//
// "leave" and "route" work through one directory search each: a file they rename or merge
// never matches again and a file they pass over is passed over again, so searching again
// after every change would give the same files in the same order.
#include "mailmgr/route_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/holding_names.h"
#include "fido/packet.h"
#include "mailmgr/archive_commands.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/claims.h"
#include "mailmgr/merge_records.h"
#include "mailmgr/merges.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/flavour_change.h"
#include "mailmgr/node_patterns.h"
#include "mailmgr/outbounds.h"
#include "mailmgr/run.h"
#include "mailmgr/run_log.h"
#include "mailmgr/zarv_state.h"

namespace zarv {
namespace {

using fido::NodeAddress;

// Nets below this one have no host that routes for them.
constexpr std::uint16_t kFirstRoutedNet = 100;

// "leave": packets and attach lists of the selected nodes get no-send names.
void leave(ZarvState& state, RouteLine& line) {
  while (entries_left(line)) {
    next_entry(line);
    const NodeSpec entry = line.entry;
    std::string stem = entry_stem(entry, line.own.net);
    if (stem.empty()) continue;
    const fido::OutboundDirectory where = zone_outbound_of(state, entry.zone);
    const std::string& holding = where.path;
    for (const std::string& name : dos::find_files(holding + stem + "*")) {
      NodeAddress named;
      std::string_view ext;
      if (!fido::parse_holding_name(name, &named, &ext)) continue;
      const NodeAddress address = address_in(where, named);
      // Hold files, no-send names, mail archives, requests and every other file that is no
      // packet or attach list keep their names.
      if (stays_put(ext)) continue;
      const std::string kind = ascii::upper_of(ext.substr(1));
      if (kind != "UT" && kind != "LO") continue;
      if (entry.net == OTHERS && address.net == line.own.net) continue;
      if (!claim(state, address)) continue;
      con_printf("\rLEAVE   %s", shown_address(state, address).c_str());
      std::string old_path = holding + name;
      std::string new_path =
          holding + name.substr(0, name.size() - 3) + fido::kNoSendMark + ascii::upper(ext[0]) + ascii::upper(ext[2]);
      // A no-send file of that name takes in its contents, so that leaving a node again
      // after new mail came never stops.
      rename_or_merge(state, old_path, new_path, RenameFailure::stops_run);
      release_node(state.busy, address);
    }
  }
}

// "send": no-send files of the selected nodes get their names back.
void send(ZarvState& state, RouteLine& line) {
  while (entries_left(line)) {
    next_entry(line);
    std::string stem = entry_stem(line.entry, line.own.net);
    if (!stem.empty()) {
      change_flavour(state, zone_outbound_of(state, line.entry.zone), stem + "N*", ChangeTarget::restore,
                     Announce::each_file);
    }
  }
}

struct FlavourCommand {
  RouteCommand command;
  ChangeTarget target;
  std::array<const char*, 4> extensions;  // in this order; nullptr ends the list
};

constexpr std::array<FlavourCommand, 5> kFlavourCommands = {{
    {RouteCommand::kDirect, ChangeTarget::direct, {"OUT", "FLO", nullptr, nullptr}},
    {RouteCommand::kNormhold, ChangeTarget::hold, {"OUT", "FLO", "DUT", "DLO"}},
    {RouteCommand::kNormcrash, ChangeTarget::crash, {"OUT", "FLO", "DUT", "DLO"}},
    {RouteCommand::kUnhold, ChangeTarget::normal, {"HUT", "HLO", nullptr, nullptr}},
    {RouteCommand::kUncrash, ChangeTarget::normal, {"CUT", "CLO", nullptr, nullptr}},
}};

// "direct", "normhold", "normcrash", "unhold", "uncrash".
void change_nodes_flavour(ZarvState& state, RouteLine& line, const FlavourCommand& how) {
  while (entries_left(line)) {
    next_entry(line);
    std::string stem = entry_stem(line.entry, line.own.net);
    if (stem.empty()) continue;
    const fido::OutboundDirectory where = zone_outbound_of(state, line.entry.zone);
    for (const char* ext : how.extensions) {
      if (ext) change_flavour(state, where, stem + ext, how.target, Announce::each_file);
    }
  }
}

// "poll": every node named gets a packet to be sent, unless it has one.
void poll(ZarvState& state, RouteLine& line) {
  while (entries_left(line)) {
    line.entry.node = NONE;
    next_entry(line);
    NodeAddress node;
    if (!one_node(state, line.entry, "POLL", line.number, &node)) continue;
    if (!claim(state, node)) continue;
    con_write("\rPOLL    ");
    bool sendable = false;
    for (const std::string& name : dos::find_files(node_directory(state, node) + fido::address_hex(node) + ".?UT")) {
      if (ascii::upper(name[name.size() - 3]) != fido::kFlavourHold) sendable = true;
    }
    if (!sendable) {
      open_packet(state, fido::kFlavourNormal, node);
      close_packet(state);
    }
    con_write(shown_address(state, node));
    release_node(state.busy, node);
  }
}

// How the append of a node's packet to the current packet ended.
enum class Appended {
  ok,      // its messages are in the current packet and the node's packet is gone
  failed,  // reported; both packets are as they were
  stuck,   // reported; the node's packet could not be deleted nor its messages taken out
           // again: the record stays for the next run, and the current packet must take
           // nothing more in this run
};

// Appends the node's normal packet to the current packet, which is positioned on its end
// marker, under a merge record, and deletes it. The log names the command that did it.
Appended append_node_packet(ZarvState& state, const std::string& node_path, const std::string& command) {
  int in = dos::open_file(node_path, O_RDONLY);
  if (in >= 0 && !whole_packet_or_set_aside(state, node_path, in)) {
    ::close(in);
    return Appended::failed;
  }
  const std::int64_t before = state.packet.file.marker;
  const bool recorded = in >= 0 && write_merge_record(node_path, state.packet.file.path, MergeKind::packet, before);
  // The messages on disk before the node's packet goes.
  bool ok = recorded && fido::append_packet_messages(state.packet.file, in) && ::fsync(state.packet.file.fd) == 0;
  if (in >= 0) io::close_keeping_errno(in);
  if (ok && !dos::remove_file(node_path)) {
    // The node's messages are taken out of the target's packet again, so that they are in
    // one file only and the target's packet can take the next node's.
    const int saved = errno;
    error_line(("Can't delete " + node_path).c_str());
    const bool undone = fido::cut_packet_back(state.packet.file, before);
    errno = saved;
    if (!undone) {
      // The record stays, and the next run cuts the target's packet back.
      error_line(("Can't undo the merge into " + state.packet.file.path).c_str());
      carried_on(state);
      return Appended::stuck;
    }
    ok = false;
  }
  if (!ok) {
    std::string label = "Can't merge '" + node_path + "' into '" + state.packet.file.path + "'";
    error_line(label.c_str());
    carried_on(state);
  }
  if (recorded) remove_merge_record(node_path);
  if (ok) log_note(command + ": appended " + node_path + " to " + state.packet.file.path);
  return ok ? Appended::ok : Appended::failed;
}

// "route": normal packets go into the packet of their net's host. The names come sorted, so
// the nodes of one net follow each other and their host's packet stays open for all of them.
void route(ZarvState& state) {
  const std::string& holding = state.settings.holding_area;
  bool host_open = false;
  bool host_busy = false;
  NodeAddress host;
  auto close_host = [&] {
    if (host_open) {
      close_packet(state);
      release_node(state.busy, host);
    }
    host_open = false;
  };
  for (const std::string& name : dos::find_files(holding + "*.OUT")) {
    NodeAddress address;
    std::string_view ext;
    if (!fido::parse_holding_name(name, &address, &ext)) continue;
    if (address.node == 0 || static_cast<std::uint16_t>(address.net) < kFirstRoutedNet ||
        dos::exists(fido::normal_attach_list_name(holding, address))) {
      continue;
    }
    if ((!host_open && !host_busy) || host.net != address.net) {
      close_host();
      host = NodeAddress{address.net, 0};
      // A host whose files the mailer is working on takes no packets in this run.
      host_busy = !claim(state, host);
      if (!host_busy) {
        open_packet(state, fido::kFlavourNormal, host);
        host_open = true;
      }
    }
    if (host_busy || !claim(state, address)) continue;
    const std::string node_path = fido::normal_packet_name(holding, address);
    if (append_node_packet(state, node_path, "route") == Appended::stuck) {
      // The host's packet takes nothing more in this run.
      release_node(state.busy, address);
      close_host();
      host_busy = true;
      continue;
    }
    release_node(state.busy, address);
  }
  close_host();
}


// "routeto": the normal packets of the line's nodes go into the normal packet of the target,
// the first entry after the command word (kept across continuation lines). Nodes with a
// normal attach list keep their packets, as "route" leaves them.
void route_to(ZarvState& state, RouteLine& line, ArchiveTarget& target) {
  if (!target.set) {
    next_entry(line);
    if (!one_node(state, line.entry, "ROUTETO", line.number, &target.address)) return;
    target.set = true;
  }
  const NodeAddress to = in_own_zone(state, target.address);
  // While the mailer works on the target, the line's packets stay where they are.
  if (!claim(state, target.address)) return;
  bool open = false;
  while (entries_left(line)) {
    next_entry(line);
    const NodeSpec entry = line.entry;
    const std::string stem = entry_stem(entry, line.own.net);
    if (stem.empty()) continue;
    const fido::OutboundDirectory where = zone_outbound_of(state, entry.zone);
    for (const std::string& name : dos::find_files(where.path + stem + "OUT")) {
      NodeAddress named;
      std::string_view ext;
      if (!fido::parse_holding_name(name, &named, &ext)) continue;
      const NodeAddress address = address_in(where, named);
      if (in_own_zone(state, address) == to) continue;
      if (entry.net == OTHERS && address.net == line.own.net) continue;
      if (dos::exists(fido::normal_attach_list_name(where.path, named))) continue;
      if (!claim(state, address)) continue;
      if (!open) {
        open_packet(state, fido::kFlavourNormal, target.address);
        open = true;
      }
      const Appended appended =
          append_node_packet(state, where.path + name, "routeto " + fido::address_text(target.address));
      release_node(state.busy, address);
      if (appended == Appended::stuck) {
        // The target's packet takes nothing more in this run.
        close_packet(state);
        release_node(state.busy, target.address);
        return;
      }
    }
  }
  if (open) close_packet(state);
  release_node(state.busy, target.address);
}

}  // namespace

void carry_out_route_line(ZarvState& state, RouteLine& line, ArchiveTarget& target) {
  switch (line.command) {
    case RouteCommand::kArcto:
      archive_to_target(state, line, target, fido::kFlavourDirect);
      return;
    case RouteCommand::kHold:
      archive_to_target(state, line, target, fido::kFlavourHold);
      return;
    case RouteCommand::kCrash:
      archive_to_target(state, line, target, fido::kFlavourCrash);
      return;
    case RouteCommand::kOnehold:
      archive_each_node(state, line, fido::kFlavourHold);
      return;
    case RouteCommand::kOnecrash:
      archive_each_node(state, line, fido::kFlavourCrash);
      return;
    case RouteCommand::kLeave:
      leave(state, line);
      return;
    case RouteCommand::kSend:
      send(state, line);
      return;
    case RouteCommand::kDocrash:
      if (!line.continuation) con_write("\rSending CRASH messages\n");
      change_flavour(state, "*.NC?", ChangeTarget::restore, Announce::each_file);
      return;
    case RouteCommand::kPoll:
      poll(state, line);
      return;
    case RouteCommand::kRoute:
      route(state);
      return;
    case RouteCommand::kRouteto:
      route_to(state, line, target);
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
    carried_on(state);
    return;
  }
  RouteActions actions;
  actions.carry_out = [&state](RouteLine& line, ArchiveTarget& target) { carry_out_route_line(state, line, target); };
  actions.not_understood = [&state](int number) {
    con_printf("\r\nCan't figure out line #%d\r\n", number);
    carried_on(state);
  };
  interpret_route_file(file, tag, state.params.primary, actions);
  std::fclose(file);
}

void normalize_holding_area(ZarvState& state) {
  if (!zones_known(state)) {
    change_flavour(state, "*.N*", ChangeTarget::restore, Announce::normalizing);
    return;
  }
  con_write("\r\nNormalizing ...\r\n");
  for (const fido::OutboundDirectory& where : existing_outbounds(state)) {
    if (!where.points) change_flavour(state, where, "*.N*", ChangeTarget::restore, Announce::normalizing);
  }
  con_write("\rNormalizing completed\r\n");
}

}  // namespace zarv
