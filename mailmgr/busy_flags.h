// The mailer's busy flags: a node's files in the holding area are changed only while this
// run holds the node's flag "nnnnmmmm.bsy", made with an exclusive create and holding the
// process id and "Zarv" as its one line ("1234 Zarv"). A node whose flag another program
// holds is left alone for this run; a flag older than kStaleFlagSeconds is taken as left
// behind by a program that stopped, removed and made anew. A flag of another run of Zarv is
// removed when the run starts (it holds the holding area's lock, so that run has stopped).
#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <map>
#include <string>

#include "fido/node_address.h"
#include "fido/outbound_rules.h"

namespace zarv {

constexpr std::time_t kStaleFlagSeconds = fido::kStaleBusyFlagSeconds;

constexpr std::size_t kHeldFlagsMax = 8;  // a run holds one or two at a time
constexpr std::size_t kFlagPathMax = 4096;

// A node as the flags know it: zone, net, node and point.
using FlagKey = std::array<int, 4>;

// The flags a run holds, and the nodes it found busy (each reported once). An address
// without a zone is one of the own zone's.
struct BusyFlags {
  std::int16_t own_zone = 0;
  std::map<FlagKey, std::string> held;  // node -> the flag's path
  std::map<FlagKey, bool> busy;         // nodes found busy in this run
  // The paths of the held flags as NUL-ended texts, for a signal handler to remove.
  std::array<std::array<char, kFlagPathMax>, kHeldFlagsMax> held_paths{};
};

enum class Claim {
  held,    // this run holds the node's flag (made now, or before)
  busy,    // another program holds it: leave the node alone
  failed,  // the flag could not be made (reported): leave the node alone
};

// Makes the node's busy flag in the directory of its files unless this run holds it already:
// "%04x%04x.bsy" of its net and node, or of a point's number in its boss's point directory.
// A node found busy is reported on the console the first time; a stale flag is removed with
// a line saying so.
Claim claim_node(BusyFlags& flags, const std::string& directory, fido::NodeAddress node);

// Removes every flag in the directory (the holding area or another outbound) that another run
// of Zarv made (reported): with the holding area's lock held, that run has stopped.
void remove_flags_of_stopped_runs(const std::string& directory);

// True when this run holds the node's flag.
bool holds_node(const BusyFlags& flags, fido::NodeAddress node);

// Removes the node's flag if this run holds it.
void release_node(BusyFlags& flags, fido::NodeAddress node);

// Removes every flag this run holds.
void release_all(BusyFlags& flags);

// Removes every flag this run holds, from a signal handler: only calls that are safe there.
void remove_flags_now(const BusyFlags& flags);

}  // namespace zarv
