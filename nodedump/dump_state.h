// The state of one run of NIMBdump: its settings, the own addresses when a parameter file is
// given, the output under way and the worst verdict so far. The run owns one DumpState.
#pragma once

#include <string>
#include <vector>

#include "fido/node_address.h"
#include "fido/node_settings.h"
#include "fido/parameter_file.h"
#include "nodedump/output.h"

namespace nodedump {

// Exit statuses, as cmp and diff use them.
constexpr int kExitClean = 0;      // every file read is well-formed
constexpr int kExitProblems = 1;   // a file is malformed or unreadable, or a directory shows a problem
constexpr int kExitUsage = 2;       // also: the zone of -a cannot be checked against the list
constexpr int kExitNotListed = 3;  // the node of -a is not in a list read (and no file has a problem)

struct Settings {
  std::vector<std::string> paths;  // files and directories, in the order given
  bool json = false;               // --json
  bool passwords = false;          // -p: show passwords
  bool find_node = false;          // -aNET/NODE given
  fido::NodeAddress node;          // the node -a asks for
  std::string info_file;           // -i: the host's parameter file, as Zarv takes it
  std::string node_settings_file;  // -s: the node settings file, as Zarv takes it with -a
  bool forward = true;             // -n turns it off, as for Zarv
};

struct DumpState {
  Settings settings;
  bool have_params = false;  // the parameter file of -i was read
  fido::ParameterData params;
  fido::NodeSettings node;   // from -s; its zone is 0 without one
  std::string holding_area;  // the first directory given that is a holding area, as on disk; "" for none
  Output out;
  int status = kExitClean;
  bool not_listed = false;    // the node of -a is not in a list read
  bool zone_refused = false;  // the zone of -a could not be checked against a list
};

// The run's status: a refused zone of -a as usage, then a problem found, then a node of -a
// not listed.
inline int final_status(const DumpState& state) {
  if (state.zone_refused) return kExitUsage;
  if (state.status != kExitClean) return state.status;
  return state.not_listed ? kExitNotListed : kExitClean;
}

// Counts a file or directory that is malformed, unreadable or shows a problem.
inline void found_problem(DumpState& state) { state.status = kExitProblems; }

}  // namespace nodedump
