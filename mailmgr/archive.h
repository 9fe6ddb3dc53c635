// Mail archives: normal packets set aside as bundle packets, the archiver ARCA that adds them
// to the target's mail archive, and the archive's line in the target's attach list of the
// command's flavour.
//
// A bundle packet is a normal packet renamed, in the holding area, to "HHMMSSCC.PKT" from the
// clock (hours, minutes, seconds, hundredths, upper-case hex): a name no mailer acts on. The
// mail archive is "%04x%04x.MOd" in the holding area: own net minus target net, own node
// minus target node (16-bit differences) and a digit. The attach list gets the line "#" and
// the archive's path as spelled on disk.
//
// A record "HHMMSSCC.BND" (bundle_records.h) names every bundle packet before it is made, and
// the archive before the archiver runs, so that a run stopped at any point is finished or
// undone by the next. The archive is never changed where it is: its copy in the work
// directory ".archiving" takes the bundle packets (ARCA runs there and is given links to
// them), is checked (it lists whole, it grew, it holds every member it held and the bundle
// packets at their sizes) and replaces the archive whole; only then is it listed, and only
// then do the bundle packets go. A bundle packet that no archive took goes back as its node's
// normal packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fido/archive_members.h"
#include "fido/holding_names.h"
#include "fido/node_address.h"
#include "mailmgr/bundle_records.h"
#include "mailmgr/route_file.h"

namespace zarv {

struct ZarvState;

using ClockSource = fido::BundleClock (*)();

// The local clock.
fido::BundleClock read_local_clock();

// The bundle list holds at most this many characters: six names with their blanks.
constexpr std::size_t kBundleListMax = 90;

// The packets gathered for one archive target.
struct Bundle {
  fido::NodeAddress target;
  char flavour = 'D';  // first letter of the attach list's extension: D, H or C
  std::string list;    // the bundle packet names, each preceded by one blank
  std::vector<BundleMember> members;  // the same packets, with where they came from
  ClockSource clock = read_local_clock;
  std::string record;  // the path of the bundle's record, once written
  // The member names of the archive the bundle will go into (upper case): bundle packets
  // are not given them, as the archiver would replace those members.
  std::set<std::string> archive_names;
  bool archive_names_read = false;
};

// Picks the archive to add to (printing which), deleting an old truncated one on the way.
std::string choose_archive_name(const std::string& holding, fido::NodeAddress own, fido::NodeAddress target);

// Sets the normal packets the entry selects aside as bundle packets and adds their names to
// the bundle list; hands the list to archive_bundle first whenever a name would not fit. The
// entry is widened in place (node part OTHERS makes the net part OTHERS, net part ALL or
// OURNET makes the node part ALL), so the next entry of the line starts from the widened one.
void bundle_packets(ZarvState& state, Bundle& bundle, NodeSpec& entry);

// Has ARCA add the listed packets to a copy of the target's archive, puts the checked copy in
// the archive's place and lists the archive in the target's attach list of the bundle's
// flavour; empties the list. Does nothing when empty. A packet that the archive did not take
// (ARCA failed, could not be started, or its archive did not pass the check) goes back into
// the holding area as its node's normal packet, merged into one that is there now.
void archive_bundle(ZarvState& state, Bundle& bundle);

// Puts a bundle packet (a path in the holding area) back as the node's normal packet, merged
// into one that is there. False when it stays where it is (reported).
bool put_back_bundle(ZarvState& state, const std::string& bundle_path, fido::NodeAddress node);

// Lists the archive (its path as on disk) in the target's attach list of the flavour, moving
// the lines of the target's normal attach list in first. False when the archive could not be
// listed (reported).
bool list_archive(ZarvState& state, fido::NodeAddress target, char flavour, const std::string& archive);

// True when the archive's members hold the bundle packet: its name (without regard to case)
// at its size.
bool archive_holds(const std::vector<fido::ArchiveMember>& members, const BundleMember& bundle);

// Removes the bundle records of the archives this run settled, once the holding area's file
// system is synced: the bundle packets' deletions and put-backs they record are on disk
// before the records go (a record that goes first would leave a bundle packet no record
// names). One sync for all of them. Where the sync fails the records stay for the next run
// (reported).
void remove_settled_bundle_records(ZarvState& state);

}  // namespace zarv
