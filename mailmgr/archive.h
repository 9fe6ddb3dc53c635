// Mail archives: normal packets moved out of the holding area as bundle packets, the
// archiver ARCA that adds them to the target's mail archive, and the archive's line in the
// target's attach list of the command's flavour.
//
// A bundle packet is a normal packet renamed into the current directory as
// "HHMMSSCC.PKT" from the clock (hours, minutes, seconds, hundredths, upper-case hex). The
// mail archive is "%04x%04x.MOd" in the holding area: own net minus target net, own node
// minus target node (16-bit differences) and a digit. The attach list gets the line "#"
// and the archive's path as spelled on disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fido/holding_names.h"
#include "fido/node_address.h"
#include "mailmgr/route_file.h"

namespace zarv {

struct ZarvState;

using ClockSource = fido::BundleClock (*)();

// The local clock.
fido::BundleClock read_local_clock();

// The bundle list holds at most this many characters: six names with their blanks.
constexpr std::size_t kBundleListMax = 90;

// A bundle packet and the node whose normal packet it was.
struct BundleMember {
  std::string name;  // as moved out: "HHMMSSCC.PKT" in the current directory
  fido::NodeAddress node;
};

// The packets gathered for one archive target.
struct Bundle {
  fido::NodeAddress target;
  char flavour = 'D';  // first letter of the attach list's extension: D, H or C
  std::string list;    // the bundle packet names, each preceded by one blank
  std::vector<BundleMember> members;  // the same packets, with where they came from
  ClockSource clock = read_local_clock;
};

// Picks the archive to add to (printing which), deleting an old truncated one on the way.
std::string choose_archive_name(const std::string& holding, fido::NodeAddress own, fido::NodeAddress target);

// Moves the normal packets the entry selects out of the holding area and adds their names to
// the bundle list; hands the list to archive_bundle first whenever a name would not fit. The
// entry is widened in place (node part OTHERS makes the net part OTHERS, net part ALL or
// OURNET makes the node part ALL), so the next entry of the line starts from the widened one.
void bundle_packets(ZarvState& state, Bundle& bundle, NodeSpec& entry);

// Has ARCA add the listed packets to the target's archive and lists the archive in the
// target's attach list of the bundle's flavour; empties the list. Does nothing when empty.
// A packet that ARCA did not take (it failed, or could not be started) goes back into the
// holding area as its node's normal packet, merged into one that is there now; the archive
// is listed only when it exists and holds at least one of the packets.
void archive_bundle(ZarvState& state, Bundle& bundle);

}  // namespace zarv
