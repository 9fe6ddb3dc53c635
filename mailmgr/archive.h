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

#include "mailmgr/node_address.h"
#include "mailmgr/route_file.h"

struct ZarvState;

// A reading of the local clock, as a bundle name uses it.
struct BundleClock {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

using ClockSource = BundleClock (*)();

// The local clock.
BundleClock read_local_clock();

// The bundle list holds at most this many characters: six names with their blanks.
constexpr std::size_t kBundleListMax = 90;

// The packets gathered for one archive target.
struct Bundle {
  NodeAddress target;
  char flavour = 'D';  // first letter of the attach list's extension: D, H or C
  std::string list;    // the bundle packet names, each preceded by one blank
  ClockSource clock = read_local_clock;
};

// "%02X%02X%02X%02X.PKT" of the clock; the hundredths stay within one byte (two digits).
std::string bundle_packet_name(const BundleClock& clock);

// The path with its last component's extension replaced (or added after a ".").
std::string replace_extension(std::string_view path, std::string_view extension);

// The target's mail archive with the digit: holding path + "%04x%04x.MO%c".
std::string archive_path(const std::string& holding, NodeAddress own, NodeAddress target, int digit);

// Picks the archive to add to (printing which), deleting an old truncated one on the way.
std::string choose_archive_name(const std::string& holding, NodeAddress own, NodeAddress target);

// Moves the normal packets the entry selects out of the holding area and adds their names to
// the bundle list; hands the list to archive_bundle first whenever a name would not fit. The
// entry is widened in place (node part OTHERS makes the net part OTHERS, net part ALL or
// OURNET makes the node part ALL), so the next entry of the line starts from the widened one.
void bundle_packets(ZarvState& state, Bundle& bundle, NodeSpec& entry);

// Has ARCA add the listed packets to the target's archive and lists the archive in the
// target's attach list of the bundle's flavour; empties the list. Does nothing when empty.
void archive_bundle(ZarvState& state, Bundle& bundle);
