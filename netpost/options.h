// NIMBpost's command line: the usage text and the options.
#pragma once

#include <string>
#include <vector>

namespace netpost {

extern const char kUsage[];

// The options as given.
struct Options {
  std::string info_file;           // -i: the host's parameter file (the own addresses)
  std::string message_path;        // -m: where the message goes
  std::string node_settings_file;  // -a: the node settings file (the own zone)
  std::string destination;         // -t: the address the message is for
  std::string origin;              // -o: the address it is from (empty: the primary address)
  std::string from = "Sysop";      // -f: from user name
  std::string to = "Sysop";        // -u: to user name
  std::string subject;             // -s
  std::string bits;                // -b: attribute letters
  bool help = false;               // --help
  bool version = false;            // --version
};

// Reads the arguments; false with the error for an option that is not understood or a
// required one that is missing.
bool parse_options(const std::vector<std::string>& args, Options* options, std::string* error);

}  // namespace netpost
