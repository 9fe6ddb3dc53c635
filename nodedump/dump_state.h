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
constexpr int kExitUsage = 2;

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
  Output out;
  int status = kExitClean;
};

// Counts a file or directory that is malformed, unreadable or shows a problem.
inline void found_problem(DumpState& state) { state.status = kExitProblems; }

}  // namespace nodedump
