// The command line.
#include "nodexlat/options.h"

#include "common/ascii.h"

namespace nodexlat {

// Written to standard error after a usage error and to the console for --help; each exit status it
// lists is the value run returns for that case.
const char kUsage[] =
    "Usage: NIMBxlat [-cCONTROL] [-oDIR] [-k] [-a] [-lLOG] INPUT...\n"
    "Translates the raw nodelist, with the nodediffs that follow it, into NODELIST.BBS and\n"
    "nodelist.fon for NIMBnode.\n"
    "  INPUT      raw nodelists, nodediffs, archives holding one of them, or directories\n"
    "             holding any of these; the newest list is taken and the diffs that chain\n"
    "             from it are applied\n"
    "  -cCONTROL  the control file (default NIMBXLAT.CTL in the current directory)\n"
    "  -oDIR      where NODELIST.BBS, nodelist.fon and the updated NODELIST.nnn go\n"
    "             (default the current directory)\n"
    "  -k         accept a CRC that does not match, with a warning\n"
    "  -a         translate the list again when it is the one translated last time\n"
    "  -lLOG      append what the run says to the log file LOG\n"
    "  --help     this text\n"
    "  --version  the program's version and the package's\n"
    "Exit status: 0 done; 1 usage or control-file error; 2 an input that cannot be read or\n"
    "is no list, diff or archive of one; 3 a CRC mismatch; 4 diffs that do not chain or do\n"
    "not apply; 5 an output that cannot be written; 6 another run used the output directory\n"
    "for longer than this one waits; 7 nothing new: the list reached is the one translated\n"
    "last time, and the outputs are left as they are.\n";

// Arguments are taken in order, so a later -c, -o or -l replaces an earlier one. Any argument not
// starting with '-' is an input, the empty string included.
bool parse_options(const std::vector<std::string>& args, Options* options, std::string* error) {
  for (const std::string& arg : args) {
    if (arg == "--help") {
      options->help = true;
      continue;
    }
    if (arg == "--version") {
      options->version = true;
      continue;
    }
    if (arg.empty() || arg[0] != '-') {
      options->inputs.push_back(arg);
      continue;
    }
    // The letter is lower-cased, so -C and -c are one option, and the value is what follows the
    // two characters in the same argument: "-oout" gives "out", and "-o out" is an error. A lone
    // "-" has letter 0 and is an unknown option.
    const char letter = arg.size() > 1 ? ascii::lower(arg[1]) : 0;
    const std::string value = arg.size() > 2 ? arg.substr(2) : "";
    if (letter == 'c' || letter == 'o' || letter == 'l') {
      if (value.empty()) {
        *error = std::string("option -") + arg[1] + (letter == 'o' ? " needs a directory" : " needs a file name");
        return false;
      }
      (letter == 'c' ? options->control_file : letter == 'o' ? options->output_dir : options->log_path) = value;
    } else if (letter == 'k' && value.empty()) {
      options->accept_crc_mismatch = true;
    } else if (letter == 'a' && value.empty()) {
      options->again = true;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  // Only --help or --version excuses a missing input. A bad option still fails inside the loop
  // even when --help came first.
  if (options->inputs.empty() && !options->help && !options->version) {
    *error = "no input given";
    return false;
  }
  return true;
}

}  // namespace nodexlat
