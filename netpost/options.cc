// NIMBpost's command line.
#include "netpost/options.h"

#include "common/ascii.h"

namespace netpost {

// run prints this text to standard output for --help, and to standard error after the error line
// when the arguments cannot be read.
const char kUsage[] =
    "Usage: NIMBpost -iINFOFILE -mMESSAGEPATH -tADDRESS [-aNODESETTINGS] [-oADDRESS]\n"
    "                [-fFROM] [-uTO] [-sSUBJECT] [-bBITS] <TEXT\n"
    "Writes one netmail message, its text read from standard input, into the message path,\n"
    "numbered one above the highest number there.\n"
    "  -iINFOFILE      the host's network parameter file (the node's own addresses)\n"
    "  -mMESSAGEPATH   the message path\n"
    "  -tADDRESS       the address the message is for: N/M, or with -a Z:N/M or Z:N/M.P\n"
    "  -aNODESETTINGS  the node settings file: gives the own zone; the message then carries\n"
    "                  INTL (FMPT, TOPT) lines and a MSGID\n"
    "  -oADDRESS       the address it is from: one of the node's own, or with -a a point of\n"
    "                  one (default: the primary address)\n"
    "  -fFROM          from user name (default Sysop), at most 35 characters\n"
    "  -uTO            to user name (default Sysop), at most 35 characters\n"
    "  -sSUBJECT       the subject, at most 71 characters; the files for -bf and -br\n"
    "  -bBITS          any of: c crash, h hold for pickup, k kill when sent, f file attach,\n"
    "                  r file request, p private\n"
    "  --help          this text\n"
    "  --version       the program's version and the package's\n"
    "Exit status: 0 posted; 1 usage or settings error; 2 the message could not be written\n"
    "(nothing is left in the message path then).\n";

// Each option is one argument: a dash, a letter and its value written straight after it (-mPATH,
// not -m PATH). The letter may be in either case. A repeated option replaces the earlier value,
// except -b, whose values add up: "-bc -bH" gives the bits "cH".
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
    // A lone "-" and any word without a leading dash are rejected as unknown arguments.
    if (arg.size() < 2 || arg[0] != '-') {
      *error = "unknown argument '" + arg + "'";
      return false;
    }
    // A bare option such as "-m" gives an empty value; for -i, -m and -t this is then reported as
    // missing.
    const std::string value = arg.substr(2);
    switch (ascii::lower(arg[1])) {
      case 'i':
        options->info_file = value;
        break;
      case 'm':
        options->message_path = value;
        break;
      case 'a':
        options->node_settings_file = value;
        break;
      case 't':
        options->destination = value;
        break;
      case 'o':
        options->origin = value;
        break;
      case 'f':
        options->from = value;
        break;
      case 'u':
        options->to = value;
        break;
      case 's':
        options->subject = value;
        break;
      case 'b':
        // Letters are only collected here; make_post checks each one against the known bits.
        options->bits += value;
        break;
      default:
        *error = "unknown option " + arg;
        return false;
    }
  }
  // --help and --version skip the checks for required options, so they work on their own. An
  // unknown option anywhere among the arguments still fails first.
  if (options->help || options->version) return true;
  // Only the first missing option is reported, checked in the order -i, -m, -t.
  if (options->info_file.empty()) {
    *error = "no parameter file given (-i)";
  } else if (options->message_path.empty()) {
    *error = "no message path given (-m)";
  } else if (options->destination.empty()) {
    *error = "no destination address given (-t)";
  } else {
    return true;
  }
  return false;
}

}  // namespace netpost
