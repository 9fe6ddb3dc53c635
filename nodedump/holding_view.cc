// A holding area: per node, what is queued and how the mailer will send it (flavour,
// packets with their messages and bytes, attach lists and their files, requests, mail
// archives, no-send names, busy flags), and its problems: a packet without its end marker,
// an attach list naming a missing file, an archive no attach list names, a stray bundle
// packet, a file the mailer's group cannot write where the mailer must truncate or delete it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/archive_members.h"
#include "fido/attach_lists.h"
#include "fido/holding_names.h"
#include "fido/outbound_layout.h"
#include "fido/outbound_rules.h"
#include "nodedump/archive_view.h"
#include "nodedump/list_lines.h"
#include "nodedump/packet_view.h"
#include "nodedump/report.h"
#include "nodedump/text_facts.h"
#include "nodedump/views.h"

namespace nodedump {
namespace {

using NodeKey = std::pair<int, int>;

// One node's files, keyed in Holding::nodes by net and node. address is overwritten by each file
// added for the key. busy is set by any busy flag. left_by_stopped stays set once any of the
// node's flags is held by a stopped program.
struct NodeFiles {
  fido::NodeAddress address;
  std::vector<std::string> names;  // in directory order
  bool busy = false;
  bool left_by_stopped = false;  // a busy flag of a process that no longer runs
};

// A mail archive of the holding area and the attach-list lines that name it.
struct ArchiveFile {
  std::string name;
  // Device and inode, matched against the paths attach-list lines name. It is left at its default
  // when stat fails in sort_out.
  io::FileIdentity file;
  // One entry per matching line, so a list naming the archive twice appears twice here.
  std::vector<std::pair<NodeKey, std::string>> listed_in;  // the node and the list's name
};

using Place = fido::OutboundDirectory;

// The address a node's files stand for in the place.
fido::NodeAddress placed(const Place& place, fido::NodeAddress named) { return fido::address_in(place, named); }

// The boss of a point directory, in the place's zone.
fido::NodeAddress boss_of(const Place& place) { return placed(Place{"", place.zone, false, {}}, place.boss); }

// The group through which the mailer reaches the holding area: the directory's own, where
// it is set-group-id and that group may write in it (the set-up guide's layout, binkd in the
// group). Elsewhere (one user for all) nothing is known about it.
struct MailerGroup {
  bool known = false;
  gid_t gid = 0;
};

// The group is known only when stat succeeds and the directory carries both the set-group-id bit
// and group write. For example, mode 2775 yields the directory's gid, while 0755 or 0775 yields an
// unknown group.
MailerGroup mailer_group_of(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || (st.st_mode & S_ISGID) == 0 || (st.st_mode & S_IWGRP) == 0) return {};
  return {true, st.st_gid};
}

// True when the mailer's group may write the file (or in the directory).
bool group_may_write(const MailerGroup& group, const std::string& path) {
  struct stat st;
  // An unknown group, or a path stat cannot reach, counts as writable, so no problem is reported
  // in those cases.
  if (!group.known || ::stat(path.c_str(), &st) != 0) return true;
  // Writable when anyone may write, or when the file's group is the mailer's and group write is
  // set. With mailer gid 50, a file of group 50 with mode 0660 passes; a file of group 20 with
  // mode 0664 fails.
  return (st.st_mode & S_IWOTH) != 0 || (st.st_gid == group.gid && (st.st_mode & S_IWGRP) != 0);
}

// What the holding area holds, sorted out.
struct Holding {
  std::string dir;  // with a separator at its end
  Place place;
  MailerGroup mailer;
  // A std::map, so nodes are shown by ascending net and then node, whatever the directory order.
  std::map<NodeKey, NodeFiles> nodes;
  std::vector<ArchiveFile> archives;
  // Names that parse as no holding name, or whose kind is other, split by whether they look like a
  // file in progress.
  std::vector<std::string> in_progress, others;
  std::vector<Problem> problems;
};

// Any letter besides the four named flavours and 'I' falls to the default text, which says the
// file is never sent.
const char* flavour_goes(char flavour) {
  switch (flavour) {
    case fido::kFlavourNormal:
      return "normal: sent at the next session with the node";
    case fido::kFlavourCrash:
      return "crash: the mailer calls the node for it";
    case fido::kFlavourHold:
      return "hold: kept until the node calls";
    case fido::kFlavourDirect:
      return "direct: sent straight to the node, never routed";
    case 'I':
      return "immediate: the mailer calls the node at once";
    default:
      return "no flavour the mailer acts on: never sent";
  }
}

// Every letter that is not normal, crash, hold or direct is named immediate here.
const char* flavour_name(char flavour) {
  switch (flavour) {
    case fido::kFlavourNormal:
      return "normal";
    case fido::kFlavourCrash:
      return "crash";
    case fido::kFlavourHold:
      return "hold";
    case fido::kFlavourDirect:
      return "direct";
    default:
      return "immediate";
  }
}

// The mail archives of the holding area, and which attach lists name them.
void find_archive_listings(Holding& h) {
  for (auto& [node_key, node] : h.nodes) {
    // A copy for the lambda below (clang 14 captures no structured binding).
    const auto key = node_key;
    for (const std::string& name : node.names) {
      fido::NodeAddress a;
      std::string_view ext;
      fido::parse_holding_name(name, &a, &ext);
      const fido::HoldingKind kind = fido::holding_kind(ext);
      const bool list = kind == fido::HoldingKind::attach_list ||
                        (kind == fido::HoldingKind::no_send && ascii::upper(ext[2]) == 'O');
      if (!list) continue;
      const int fd = ::open((h.dir + name).c_str(), O_RDONLY | O_CLOEXEC);
      // A list that cannot be opened is skipped here; list_file reports the failure when the
      // node's files are shown.
      if (fd < 0) continue;
      fido::read_list_lines(fd, kListLineKept, [&](const fido::ListLine& line) {
        const fido::AttachLine a_line = fido::read_attach_line(line.bytes);
        struct stat st;
        // Empty paths and paths stat cannot reach match no archive. Relative paths resolve from
        // the process's current directory.
        if (a_line.path.empty() || ::stat(a_line.path.c_str(), &st) != 0) return;
        for (ArchiveFile& archive : h.archives) {
          if (archive.file.device == st.st_dev && archive.file.inode == st.st_ino) archive.listed_in.push_back({key, name});
        }
      });
      ::close(fd);
    }
  }
}

// Archives go to archives whatever address their name holds. Every other recognised kind goes to
// its node, created on its first file. Everything else goes to in_progress or others. Listings are
// matched last, once both collections are complete.
void sort_out(Holding& h, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    fido::NodeAddress a;
    std::string_view ext;
    if (fido::parse_holding_name(name, &a, &ext)) {
      const fido::HoldingKind kind = fido::holding_kind(ext);
      if (kind == fido::HoldingKind::archive) {
        ArchiveFile archive;
        archive.name = name;
        struct stat st;
        // On a failed stat the archive keeps its default identity and size.
        if (::stat((h.dir + name).c_str(), &st) == 0) {
          archive.file = io::identity_of(st);
        }
        h.archives.push_back(archive);
        continue;
      }
      if (kind != fido::HoldingKind::other) {
        NodeFiles& node = h.nodes[{a.net, a.node}];
        node.address = a;
        node.names.push_back(name);
        if (kind == fido::HoldingKind::busy_flag) {
          node.busy = true;
          // Each busy flag's holder is checked; once one belongs to a stopped program the node
          // stays marked.
          node.left_by_stopped = node.left_by_stopped || left_by_stopped_program(flag_holder(h.dir + name));
        }
        continue;
      }
    }
    if (fido::is_in_progress_name(name)) {
      h.in_progress.push_back(name);
    } else {
      h.others.push_back(name);
    }
  }
  find_archive_listings(h);
}

// Adds the problems of a file shown inside the holding area, each naming the file.
void add_problems(Holding& h, const std::string& name, const std::vector<Problem>& problems) {
  // Offsets are kept and each text is prefixed with the file's name, so the problems can be read
  // in the report's shared list.
  for (const Problem& p : problems) h.problems.push_back({p.offset, name + ": " + p.what});
}

// The packet is checked and its file closed before anything is written. The item carries size,
// message count and where the packet goes. Its problems join the holding area's list rather than
// the item.
void packet_file(DumpState& state, Holding& h, const std::string& name, const std::string& what, const std::string& goes) {
  const int fd = ::open((h.dir + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    h.problems.push_back({-1, name + ": cannot open: " + std::strerror(errno)});
    return;
  }
  const PacketCheck c = check_packet(fido::ByteSource{fd});
  ::close(fd);
  open_item(state, name + ": " + what + ", " + count_text(static_cast<std::uint64_t>(c.size), "byte", "bytes") + ", " +
                       count_text(c.walk.messages, "message", "messages") + "; " + goes);
  json_fact(state, "name", json_name(name));
  json_fact(state, "what", what);
  json_fact(state, "goes", goes);
  json_fact(state, "size", c.size);
  json_fact(state, "messages", c.walk.messages);
  json_fact(state, "well_formed", c.problems.empty());
  // Shown only when the walk ended at the end marker and bytes follow it. For example, 12 trailing
  // bytes give "12 bytes after the end marker".
  if (c.walk.end == fido::Walk::marker && c.after.bytes > 0) {
    fact(state, "after_marker", c.after.bytes,
         count_text(static_cast<std::uint64_t>(c.after.bytes), "byte", "bytes") + " after the end marker");
  }
  close_item(state);
  add_problems(h, name, c.problems);
}

// The size comes from fstat, and the lines come from show_list_lines, which appends a problem for
// each named file that is not readable. The line count it returns is not used here.
void list_file(DumpState& state, Holding& h, const std::string& name, const std::string& what, const std::string& goes,
               FileKind kind) {
  const int fd = ::open((h.dir + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    h.problems.push_back({-1, name + ": cannot open: " + std::strerror(errno)});
    return;
  }
  // Zero-initialised, so a failing fstat reports 0 bytes.
  struct stat st {};
  ::fstat(fd, &st);
  open_item(state, name + ": " + what + ", " + count_text(static_cast<std::uint64_t>(st.st_size), "byte", "bytes") + "; " + goes);
  json_fact(state, "name", json_name(name));
  json_fact(state, "what", what);
  json_fact(state, "goes", goes);
  json_fact(state, "size", static_cast<std::int64_t>(st.st_size));
  std::uint64_t lines = 0;
  show_list_lines(state, name, fd, kind, h.problems, &lines);
  close_item(state);
  ::close(fd);
}

// Dispatches on the holding kind of the name, with the flavour taken from its extension. Archives
// and other files produce nothing here, since sort_out never puts them among a node's names and
// archives are shown on their own.
void node_file(DumpState& state, Holding& h, const std::string& name) {
  fido::NodeAddress a;
  std::string_view ext;
  fido::parse_holding_name(name, &a, &ext);
  const char flavour = fido::mailer_flavour(ext);
  switch (fido::holding_kind(ext)) {
    case fido::HoldingKind::packet:
      packet_file(state, h, name, "packet", flavour_goes(flavour));
      return;
    case fido::HoldingKind::attach_list:
      list_file(state, h, name, "attach list", flavour_goes(flavour), FileKind::attach_list);
      return;
    case fido::HoldingKind::request_list:
      list_file(state, h, name, "request list", "asked of the node at the next session", FileKind::request_list);
      return;
    case fido::HoldingKind::no_send: {
      // Room for the restored extension and its terminating zero.
      char restored[4] = "";
      fido::restored_extension(ext, restored);
      // The original name is the part up to and including the character after the address digits,
      // followed by the restored extension.
      const std::string goes = std::string("no-send: kept back until Zarv -z gives it back its name ") +
                               name.substr(0, fido::kAddressDigits + 1) + restored;
      // A third letter of T is shown as a packet; every other no-send file is shown as an attach
      // list.
      if (ascii::upper(ext[2]) == 'T') {
        packet_file(state, h, name, "no-send packet", goes);
      } else {
        list_file(state, h, name, "no-send attach list", goes, FileKind::attach_list);
      }
      return;
    }
    case fido::HoldingKind::busy_flag: {
      const FlagHolder holder = flag_holder(h.dir + name);
      open_item(state, name + ": busy flag: " + flag_holder_text(holder));
      json_fact(state, "name", json_name(name));
      json_fact(state, "what", "busy flag");
      json_fact(state, "holder", flag_holder_json(holder));
      close_item(state);
      return;
    }
    case fido::HoldingKind::archive:
    case fido::HoldingKind::other:
      return;
  }
}

// The node an archive goes to: the nodes of the lists that name it, else its name's difference
// from the own address (-i).
std::string archive_target(const DumpState& state, const ArchiveFile& archive) {
  // The set drops repeated nodes and sorts them, so two lists of one node name it once.
  std::set<NodeKey> nodes;
  for (const auto& listing : archive.listed_in) nodes.insert(listing.first);
  if (!nodes.empty()) {
    std::string text;
    for (const NodeKey& k : nodes) text += (text.empty() ? "" : ", ") + address(fido::NodeAddress{static_cast<std::int16_t>(k.first), static_cast<std::int16_t>(k.second)});
    return text;
  }
  fido::NodeAddress difference;
  std::string_view ext;
  // With no settings or an unparsable name the target is empty, and archive_file leaves out the
  // "for" part.
  if (!state.have_params || !fido::parse_holding_name(archive.name, &difference, &ext)) return "";
  const fido::NodeAddress own = state.params.primary;
  // Subtracts field by field. An own address of net 100 node 5 and a parsed name of net 0 node 4
  // give net 100 node 1.
  return address(fido::NodeAddress{static_cast<std::int16_t>(own.net - difference.net),
                                   static_cast<std::int16_t>(own.node - difference.node)}) + " (from the own address)";
}

void archive_file(DumpState& state, Holding& h, const ArchiveFile& archive) {
  const std::string path = h.dir + archive.name;
  std::string listed;
  for (const auto& listing : archive.listed_in) listed += (listed.empty() ? "" : ", ") + listing.second;
  const std::string target = archive_target(state, archive);
  std::string line = archive.name + ": mail archive, " + count_text(static_cast<std::uint64_t>(archive.file.size), "byte", "bytes");
  Json members = Json::array();
  // A zero-size archive is taken as already sent. Its members are not read, and neither the
  // unlisted check nor the group check runs for it.
  if (archive.file.size == 0) {
    line += ", empty: sent and truncated by the mailer (the next bundle for its target deletes it)";
  } else {
    const fido::ArchiveListing listing = fido::list_archive_members(path);
    for (const fido::ArchiveMember& m : listing.members) members.push_back({{"name", json_text(m.name)}, {"size", m.size}});
    line += ", " + count_text(listing.members.size(), "member", "members");
    // A listing that did not read cleanly still shows whatever members it returned.
    if (listing.result != fido::ArchiveRead::ok) h.problems.push_back({-1, archive.name + ": " + listing_problem(listing)});
    if (archive.listed_in.empty()) {
      h.problems.push_back({-1, archive.name + ": a mail archive that no attach list names: the mailer never sends it"});
    }
    if (!group_may_write(h.mailer, path)) {
      h.problems.push_back({-1, archive.name + ": the holding area's group (" + std::to_string(h.mailer.gid) +
                                    ") cannot write it: the mailer cannot truncate it once it is sent, and sends it again"});
    }
  }
  if (!target.empty()) line += "; for " + target;
  line += listed.empty() ? "; listed in no attach list" : "; listed in " + listed;
  open_item(state, line);
  json_fact(state, "name", json_name(archive.name));
  json_fact(state, "what", "mail archive");
  json_fact(state, "size", archive.file.size);
  json_fact(state, "members", members);
  json_fact(state, "target", target);
  Json lists = Json::array();
  for (const auto& listing : archive.listed_in) lists.push_back(json_name(listing.second));
  json_fact(state, "listed_in", lists);
  close_item(state);
}

// The cases are tried in order: a packet by name, a set-aside file, the packing record, then any
// other file in progress. Only the first two add a problem.
void in_progress_file(DumpState& state, Holding& h, const std::string& name) {
  if (kind_by_name(name) == FileKind::packet) {
    // A bundle packet waits in the current directory only while the archiver runs.
    const int fd = ::open((h.dir + name).c_str(), O_RDONLY | O_CLOEXEC);
    std::uint64_t messages = 0;
    if (fd >= 0) {
      // A file that cannot be opened counts as 0 messages.
      messages = check_packet(fido::ByteSource{fd}).walk.messages;
      ::close(fd);
    }
    const std::string what = "a stray bundle packet (" + count_text(messages, "message", "messages") +
                             "): moved out for a mail archive that never took it";
    open_item(state, name + ": " + what);
    json_fact(state, "name", json_name(name));
    json_fact(state, "what", "bundle packet");
    json_fact(state, "messages", messages);
    close_item(state);
    h.problems.push_back({-1, name + ": " + what});
    return;
  }
  if (fido::is_set_aside_name(name)) {
    // Found where a packet should be and not a whole one: kept, never sent, for the sysop.
    const std::string what = "set aside: no whole packet, kept with its bytes and never sent";
    open_item(state, name + ": " + what);
    json_fact(state, "name", json_name(name));
    json_fact(state, "what", "set aside");
    close_item(state);
    h.problems.push_back({-1, name + ": " + what});
    return;
  }
  if (name == fido::packing_record_name("")) {
    open_item(state, name + ": the packing record of a run committing its packets (a stopped run's is finished by "
                            "the next run of Zarv)");
    json_fact(state, "name", json_name(name));
    json_fact(state, "what", "packing record");
    close_item(state);
    return;
  }
  open_item(state, name + ": a file in progress (a run writing it now, or left by a stopped run: Zarv removes it)");
  json_fact(state, "name", json_name(name));
  json_fact(state, "what", "in progress");
  close_item(state);
}

}  // namespace

// The steps run in this order: give the path a trailing separator, learn the place and the mailer
// group, list and sort the files, then open the report. Nodes, archives, in-progress files, other
// files and point directories follow. Every problem gathered on the way is written once by
// close_report at the end.
void show_holding_area(DumpState& state, const std::string& path) {
  Holding h;
  h.dir = path;
  // Names are appended straight to dir in every later step.
  if (h.dir.empty() || !dos::is_separator(h.dir.back())) h.dir += "/";
  h.place = fido::outbound_directory_of(h.dir);
  h.mailer = mailer_group_of(h.dir);
  const std::vector<std::string> names = dos::find_files(h.dir + "*.*");
  sort_out(h, names);
  std::string what = "holding area";
  if (h.place.points) {
    what = "point directory of " + address(boss_of(h.place));
  } else if (h.place.zone != 0) {
    what = "outbound of zone " + std::to_string(h.place.zone);
  }
  open_report(state, nullptr, path, "holding_area",
              what + ", " + count_text(names.size(), "file", "files") + ", " +
                  count_text(h.nodes.size(), "node", "nodes"));
  json_fact(state, "file_count", names.size());
  if (h.place.zone != 0) json_fact(state, "zone", h.place.zone);
  // In the own holding area the nodes are of the own zone, when the settings file gives it.
  if (h.place.zone == 0) h.place.zone = state.node.zone;
  if (h.place.points) json_fact(state, "points_of", address(boss_of(h.place)));
  open_items(state, "nodes");
  for (const auto& [key, node] : h.nodes) {
    std::set<char> flavours;
    for (const std::string& name : node.names) {
      fido::NodeAddress a;
      std::string_view ext;
      fido::parse_holding_name(name, &a, &ext);
      // Only nonzero flavours are collected; the set orders them and drops repeats.
      if (const char f = fido::mailer_flavour(ext)) flavours.insert(f);
    }
    const fido::NodeAddress shown = placed(h.place, node.address);
    std::string heading = std::string(h.place.points ? "point " : "node ") + address(shown) + " (" +
                          fido::address_hex(node.address) + ")";
    std::string goes;
    for (char f : flavours) goes += (goes.empty() ? "" : ", ") + std::string(flavour_name(f));
    if (!goes.empty()) heading += ": " + goes;
    if (node.busy) heading += node.left_by_stopped ? "; busy flag left by a stopped program" : "; busy";
    open_item(state, heading);
    json_fact(state, "address", address(shown));
    json_fact(state, "hex", fido::address_hex(node.address));
    json_fact(state, "flavours", goes);
    json_fact(state, "busy", node.busy);
    json_fact(state, "busy_flag_left_by_stopped_program", node.left_by_stopped);
    open_items(state, "files");
    for (const std::string& name : node.names) node_file(state, h, name);
    close_items(state);
    close_item(state);
  }
  close_items(state);
  // Text mode gets a heading and an indent; JSON gets the same items without either.
  if (!h.archives.empty() && !state.out.json) text_line(state.out, "mail archives:");
  open_items(state, "archives");
  for (const ArchiveFile& archive : h.archives) {
    if (!state.out.json) ++state.out.indent;
    archive_file(state, h, archive);
    if (!state.out.json) --state.out.indent;
  }
  close_items(state);
  if (!h.in_progress.empty() && !state.out.json) text_line(state.out, "in progress:");
  open_items(state, "in_progress");
  for (const std::string& name : h.in_progress) {
    if (!state.out.json) ++state.out.indent;
    in_progress_file(state, h, name);
    if (!state.out.json) --state.out.indent;
  }
  close_items(state);
  Json others = Json::array();
  std::string others_text;
  for (const std::string& name : h.others) {
    others.push_back(json_name(name));
    others_text += " " + name;
  }
  // The text line appears only when there are other files; JSON always gets the array, even when
  // it is empty.
  if (!h.others.empty()) fact(state, "other_files", others, "other files (no mailer reads them):" + others_text);
  else json_fact(state, "other_files", others);
  // The point directories in it, which hold the files of the nodes' points.
  Json point_dirs = Json::array();
  std::string point_text;
  // Only *.pnt directories whose name parses as a holding name count. Each boss is placed in the
  // holding area's zone, and group write is checked on the directory itself.
  for (const std::string& name : dos::find_directories(h.dir + "*.pnt")) {
    fido::NodeAddress boss;
    std::string_view extension;
    if (!fido::parse_holding_name(name, &boss, &extension)) continue;
    point_dirs.push_back(json_name(name));
    point_text += " " + name + " (" + address(placed(Place{"", h.place.zone, false, {}}, boss)) + ")";
    if (!group_may_write(h.mailer, h.dir + name)) {
      h.problems.push_back({-1, name + ": the holding area's group (" + std::to_string(h.mailer.gid) +
                                    ") cannot write in it: the mailer cannot delete what it sent to the point"});
    }
  }
  if (!point_text.empty()) fact(state, "point_directories", point_dirs, "point directories:" + point_text);
  close_report(state, h.problems);
}

}  // namespace nodedump
