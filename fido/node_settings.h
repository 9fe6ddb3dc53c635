// The node settings file: what the host's parameter file does not hold about the node's place in
// the network. It is a settings file (one setting per line, ";" comments, words separated by
// blanks):
//   zone Z                  the node's own zone, 1 to 32767 (needed, once)
//   password Z:N/M WORD     the packet password of the link Z:N/M (or of a point, Z:N/M.P):
//                           at most 8 characters, one line per link
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fido/node_address.h"
#include "fido/settings_file.h"

namespace fido {

struct LinkPassword {
  NodeAddress link;  // with its zone
  std::string password;
};

struct NodeSettings {
  std::int16_t zone = 0;
  std::vector<LinkPassword> passwords;
};

// Reads the settings of a file's lines; false with the error (file, line, what was expected)
// at the first setting that is not understood, or when the file has no zone line.
bool parse_node_settings(const std::string& file, const std::vector<Setting>& lines, NodeSettings* settings,
                         SettingsError* error);

// Reads a node settings file; false with the error when it cannot be read or is not understood.
bool read_node_settings(const std::string& path, NodeSettings* settings, SettingsError* error);

// The packet password of a link (its zone, net, node and point), or nullptr when it has none.
const std::string* link_password(const NodeSettings& settings, NodeAddress link);

}  // namespace fido
