// NIMBdump's command line.
#include "nodedump/options.h"

#include "common/ascii.h"

namespace nodedump {

const char kUsage[] =
    "usage: NIMBdump [--json] [-p] [-aNET/NODE] [-iPRMFILE] [-sNODECFG] [-n] FILE|DIRECTORY...\n"
    "  Shows what is in the node's files: packets, stored messages, NODELIST.SYS and .IDX,\n"
    "  USER.BBS, the parameter file, attach and request lists, mail archives; a directory\n"
    "  as a holding area or a message path. Changes nothing.\n"
    "  --json       one JSON document instead of text\n"
    "  -p           show passwords (packets, USER.BBS, request lists)\n"
    "  -aNET/NODE   find this node in a NODELIST.SYS through its NODELIST.IDX (Z:NET/NODE:\n"
    "               the zone is checked against the list's one zone)\n"
    "  -iPRMFILE    the host's parameter file: the own addresses, as Zarv reads them\n"
    "  -sNODECFG    the node settings file, as Zarv -a reads it: zones and points\n"
    "  -n           as Zarv -n: only messages written here are sent\n"
    "  --help, --version\n"
    "  Exit status: 0 every file well-formed, 1 a problem found, 2 usage,\n"
    "  3 the node of -a is not in the list.\n";

// Reads the arguments once, in order, sorting each into a path, "--", "--json", "--help",
// "--version" or a letter option with its value glued on. The letter goes through ascii::upper, so
// "-P" and "-p" are the same option. The first help, version or bad option returns at once, so
// later arguments are not read and the settings may already be partly filled. Example: {"-p",
// "-a261/20", "x.pkt"} sets passwords, node 261/20 and find_node, and leaves paths {"x.pkt"}.
Parsed parse_options(const std::vector<std::string>& args, Settings* settings, std::string* why) {
  bool options_end = false;
  for (const std::string& arg : args) {
    // A lone "-" and anything not starting with '-' is a path; after "--" every argument is a
    // path, "-p" too.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      settings->paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "--json") {
      settings->json = true;
      continue;
    }
    // These return before the path check, so "--help" alone is no usage error.
    if (arg == "--help") return Parsed::help;
    if (arg == "--version") return Parsed::version;
    // For "-iNODE.PRM" the value is "NODE.PRM"; any other long option such as "--foo" gets the
    // letter '-' and ends in default.
    const std::string value = arg.substr(2);
    const char letter = ascii::upper(arg[1]);
    // -p and -n take no value, so "-px" is an unknown option, not -p with a stray value.
    if ((letter == 'P' || letter == 'N') && !value.empty()) {
      *why = "unknown option " + arg;
      return Parsed::usage;
    }
    switch (letter) {
      case 'P':
        settings->passwords = true;
        break;
      case 'N':
        settings->forward = false;
        break;
      case 'I':
        if (value.empty()) {
          *why = "-i needs the parameter file glued on (-iNODE.PRM)";
          return Parsed::usage;
        }
        settings->info_file = value;
        break;
      case 'S':
        if (value.empty()) {
          *why = "-s needs the node settings file glued on (-snode.cfg)";
          return Parsed::usage;
        }
        settings->node_settings_file = value;
        break;
      case 'A':
        // Refused both when parse_address fails and when it yields a point, so -a names a node
        // only.
        if (!fido::parse_address(value, &settings->node) || settings->node.point != 0) {
          *why = "-a needs a node's address glued on (-a261/20 or -a1:261/20), not '" + value + "'";
          return Parsed::usage;
        }
        settings->find_node = true;
        break;
      default:
        *why = "unknown option " + arg;
        return Parsed::usage;
    }
  }
  // Checked only after every argument is read, so "--json" with no path is a usage error.
  if (settings->paths.empty()) {
    *why = "no file or directory given";
    return Parsed::usage;
  }
  return Parsed::run;
}

}  // namespace nodedump
