// Zarv's command line: the usage text, option parsing and the settings print-out.
#include "mailmgr/options.h"

#include <unistd.h>

#include <climits>

#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "common/title_case.h"

namespace zarv {

// The text is written with "\r\n" line ends; the blank lines between its pieces are a lone "\n".
const char kZarvUsage[] =
    "Creates `.OUT' and `.FLO' files for outbound matrix traffic.  For more\r\n"
    "information on how to operate this program, read the directions.  You\r\n"
    "can find them in Zarv.DOC.\r\n\n"
    "USAGE:Zarv -iINFOPATH  -mMESSAGEPATH  -hHOLDINGPATH -pPRESCANPATH\r\n"
    "     -cCONTROLFILE -sCHAR -d -z -n -k -aSETTINGSFILE -lLOGFILE\r\n\n"
    "         Char .......... a single character for this schedule tag\r\n"
    "         InfoPath ...... the Nimb .PRM file to use for network information\r\n"
    "         MessagePath ... the sub-directory containing outbound messages\r\n"
    "         HoldingPath ... the sub-directory for the OUT/FLO files\r\n"
    "         PreScanPath ... the file with routing information to be used\r\n"
    "                         before message scanning takes place\r\n"
    "         ControlFile ... the file with routing information\r\n"
    "         -d tells Zarv NOT to convert dates to the older Fido<tm> format\r\n"
    "         -z tells Zarv to make all 'no-send' packets normal again\r\n"
    "         -n tells Zarv not to forward messages from other nodes\r\n"
    "         SettingsFile .. the node settings file: the own zone, the links' packet passwords\r\n"
    "         LogFile ....... the file each action and failure of the run is added to\r\n\n"
    "EXAMPLE: Zarv -iC:\\Nimb -mD:\\NET -hC:\\Nimb -hC:\\Nimb\\Matrix.Ctl -d -z -n\r\n\n";

namespace {

// A path setting held in an 80-byte buffer takes at most 79 characters.
constexpr std::size_t kPathLimit = 79;

// A directory setting: a separator is added when the path has none at its end.
std::string directory_setting(std::string path) {
  // The separator is added only to a non-empty path whose first character is above a space, so
  // "D:\NET" becomes "D:\NET/" while "C:\Nimb\" keeps its own; an empty path stays empty.
  if (!path.empty() && static_cast<unsigned char>(path[0]) > ' ' && !dos::is_separator(path.back())) {
    path.push_back('/');
  }
  title_case(path);
  return path;
}

// File settings get no separator, only the title casing.
std::string file_setting(std::string path) {
  title_case(path);
  return path;
}

}  // namespace

std::string default_info_file() {
  char cwd[PATH_MAX];
  // A failing getcwd gives an empty default rather than an error.
  if (!getcwd(cwd, sizeof cwd)) return "";
  std::string path = cwd;
  // The limit is checked before the separator is added, so a 78-character directory becomes 79
  // characters and still fits.
  if (path.size() >= kPathLimit) return "";
  return directory_setting(path);
}

bool parse_options(const std::vector<std::string>& args, Settings* settings) {
  for (const std::string& arg : args) {
    // An argument without a leading '-' ends parsing with false; settings read before it keep the
    // values already set.
    if (arg.empty() || arg[0] != '-') return false;
    // The option letter is case-insensitive; a bare "-" gives NUL, which reaches the default case
    // and fails.
    const char letter = ascii::upper(arg.size() > 1 ? arg[1] : '\0');
    // The value must follow the letter directly ("-mD:\NET"); a separate following argument is
    // parsed as an option of its own.
    const std::string value = arg.size() > 2 ? arg.substr(2) : std::string();
    switch (letter) {
      case 'I':
        settings->info_file = file_setting(value);
        break;
      case 'M':
        settings->message_path = directory_setting(value);
        break;
      case 'H':
        settings->holding_area = directory_setting(value);
        break;
      case 'P':
        settings->prescan_file = file_setting(value);
        break;
      case 'C':
        settings->control_file = file_setting(value);
        break;
      case 'S': {
        // "-s" without a character sets the tag to 0, which print_settings treats as no schedule.
        settings->schedule_tag = ascii::upper(value.empty() ? '\0' : value[0]);
        break;
      }
      case 'D':
        settings->convert_dates = false;
        break;
      case 'Z':
        settings->normalize_first = true;
        break;
      case 'N':
        settings->forward = false;
        break;
      case 'K':
        con_write("-k not supported yet\r\n");
        // The run goes on and true is still returned: only the flag records the option.
        settings->unknown_option = true;
        break;
      case 'A':
        // A file of this system, named as given.
        settings->node_settings_file = value;
        break;
      case 'L':
        // A path of this system, used as given: the log is made under this very name.
        settings->log_file = value;
        break;
      default:
        return false;
    }
  }
  // No arguments at all also give true, with every setting left as it was.
  return true;
}

void print_settings(const Settings& s) {
  // The schedule line is printed only for a tag other than 0.
  if (s.schedule_tag != 0) con_printf("Zarv processing schedule '%c' with\r\n", s.schedule_tag);
  con_printf("Info file:     %s\r\n", s.info_file.c_str());
  con_printf("Message path:  %s\r\n", s.message_path.c_str());
  con_printf("Holding area:  %s\r\n", s.holding_area.c_str());
  con_printf("Control file:  %s\r\n", s.control_file.c_str());
  if (!s.node_settings_file.empty()) con_printf("Node settings: %s\r\n", s.node_settings_file.c_str());
  con_printf("Zarv will %sconvert dates to Fido<tm> format\r\n", s.convert_dates ? "" : "not ");
  con_printf("Zarv will %snormalize the holding area first\r\n", s.normalize_first ? "" : "not ");
  con_printf("Zarv will %sforward messages for other systems\r\n", s.forward ? "" : "not ");
}

}  // namespace zarv
