// The run sequence: banner, usage, options, announcements, the pass and the statistics.
#include "nodecomp/run.h"

#include "common/console.h"
#include "common/dosfs.h"
#include "nodecomp/compile.h"
#include "nodecomp/nimbnode_state.h"
#include "nodecomp/passwords.h"
#include "nodecomp/support.h"

namespace nimbnode {

namespace {

constexpr char kVersion[] = "1.4.4";
constexpr char kPasswordFile[] = "NIMBNODE.PWD";

constexpr char kUsage[] =
    "Takes the file NODELIST.BBS and creates NODELIST.SYS and NODELIST.IDX.\n"
    "It does not take the place of a nodelist translation utility, which still\n"
    "makes NODELIST.BBS from the distributed nodelist.  Some systems compile the\n"
    "nodelist themselves when they are brought up after the nodelist changed;\n"
    "with Nimb, compiling is this separate program, run after each translation.\n"
    "\n"
    "No guarantee of compatibility with other systems is made.\n\n"
    "Options:    -f ... fix the SYS/IDX files.\n"
    "                   Files are created only when you use this option.\n"
    "            -d ... display only\n"
    "            -s ... brief, only use systems with phone numbers that\n"
    "                   don't look `international'.\n"
    "            -o ... overseas only. Output=OVERSEAS.SYS/IDX\n"
    "            -h ... Do not output HUB entries.\n"
    "\nNote:       The `-s' and `-o' options in NIMBnode are not\n"
    "            compatible with the XLatList `NODASH' option.\n";

// Every option argument in order; false at the first one that is not known.
bool read_options(int argc, char** argv, Settings* settings) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') continue;
    switch (arg[1]) {
      case 'f': case 'F': settings->write_files = true; break;
      case 'd': case 'D': break;
      case 's': case 'S': settings->national_only = true; break;
      case 'o': case 'O': settings->overseas_only = true; break;
      case 'h': case 'H': settings->skip_hubs = true; break;
      default: return false;
    }
  }
  return true;
}

// The run itself: banner, usage, options, announcements, the pass and the statistics.
int run(NimbnodeState* state, int argc, char** argv) {
  Settings* settings = &state->settings;
  const Counters& counters = state->counters;

  con_direct_printf("NIMBnode [%s] nodelist compiler for Nimb-Board; made by the Nimb node tools team.\n",
                    kVersion);
  if (argc < 2 || !read_options(argc, argv, settings)) {
    con_direct(kUsage);
    con_flush();
    return 1;
  }

  if (settings->national_only && settings->overseas_only) {
    settings->national_only = false;
    settings->overseas_only = false;
  } else if (settings->overseas_only) {
    settings->index_name = "OVERSEAS.IDX";
    settings->record_name = "OVERSEAS.SYS";
  }
  if (settings->write_files) con_direct_printf("Compiling version %d nodelist\n", settings->revision);
  if (settings->national_only) con_direct("Processing only national nodes\n");
  if (settings->overseas_only) con_direct("Processing only international nodes\n");
  if (settings->skip_hubs) con_direct("Skipping hub entries\n");

  state->passwords_read = load_passwords(kPasswordFile, &state->passwords);
  if (settings->revision != 5 && settings->revision != 6) fatal("bad nodelist version!");
  compile_nodelist(state);

  con_direct_printf("Entries     %5d\n", counters.entries);
  con_direct_printf("Hubs        %5d\n", counters.hubs);
  con_direct_printf("Nets        %5d\n", counters.nets);
  con_direct_printf("Regions     %5d\n", counters.regions);
  con_direct_printf("Countries   %5d\n", counters.countries);
  con_direct_printf("Skipped     %5d\n", counters.skipped);
  return con_flush() ? 0 : 1;
}

}  // namespace

int run_nimbnode(int revision, int argc, char** argv) {
  NimbnodeState state;
  state.settings.revision = revision;
  close_on_fatal(&state.streams);
  const int code = run(&state, argc, argv);
  close_on_fatal(nullptr);
  reset_state(&state);
  return code;
}

}  // namespace nimbnode
