// The mailer's busy flags: a node's files in the holding area are changed only while this
// run holds the node's flag "nnnnmmmm.bsy", holding the process id and "Zarv" as its one line
// ("1234 Zarv"). A flag is made by one link from a template that the run writes once per
// directory (a link never replaces, and the flag appears with its line), and goes with one
// unlink. A node whose flag another program
// holds is left alone for this run; a flag older than kStaleFlagSeconds is taken as left
// behind by a program that stopped, removed and made anew. A flag of another run of Zarv is
// removed when the run starts (it holds the holding area's lock, so that run has stopped).
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "fido/node_address.h"
#include "fido/outbound_rules.h"

namespace zarv {

constexpr std::time_t kStaleFlagSeconds = fido::kStaleBusyFlagSeconds;

// A node as the flags know it: zone, net, node and point.
using FlagKey = std::array<int, 4>;

// The paths of the flags made in a run, where a signal handler can read them without
// allocating: NUL-ended texts one after the other in blocks that never move, each after a
// byte that says whether the flag is still held.
struct SignalSafePaths {
  static constexpr std::size_t kBlockSize = 64 * 1024;
  static constexpr std::size_t kBlocks = 256;
  std::array<std::unique_ptr<char[]>, kBlocks> blocks;
  std::array<std::size_t, kBlocks> used{};
  volatile std::sig_atomic_t block_count = 0;
};

// Where a held flag's path lies among the signal-safe paths.
struct HeldFlag {
  std::string path;
  std::size_t block = 0;
  std::size_t offset = 0;
};

// The flags a run holds, and the nodes it found busy (each reported once). An address
// without a zone is one of the own zone's.
struct BusyFlags {
  std::int16_t own_zone = 0;
  std::map<FlagKey, HeldFlag> held;     // node -> its flag
  std::map<FlagKey, bool> busy;         // nodes found busy in this run
  std::map<std::string, std::string> templates;  // directory -> the flag template made there
  SignalSafePaths signal_paths;
  // While packed messages wait for their marks, a stop leaves the flags for the next run,
  // which finishes the marks first.
  volatile std::sig_atomic_t kept_on_stop = 0;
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

// Removes every flag this run holds, and the flag templates.
void release_all(BusyFlags& flags);

// Removes every flag this run holds, from a signal handler: only calls that are safe there.
// Nothing while the flags are kept on a stop.
void remove_flags_now(const BusyFlags& flags);

}  // namespace zarv
