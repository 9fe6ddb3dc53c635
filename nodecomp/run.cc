// The run sequence: banner, usage, options, announcements, the pass and the statistics.
#include "nodecomp/run.h"

#include <cinttypes>
#include <cstdlib>
#include <string_view>

#include "common/ascii.h"
#include "common/console.h"
#include "common/console_log.h"
#include "common/directory_lock.h"
#include "common/dosfs.h"
#include "common/log_file.h"
#include "common/program_version.h"
#include "common/whole_file.h"
#include "fido/holding_names.h"
#include "fido/nodelist_dir.h"
#include "nodecomp/compile.h"
#include "nodecomp/nimbnode_state.h"
#include "nodecomp/passwords.h"
#include "nodecomp/support.h"

namespace nimbnode {

namespace {

constexpr char kVersion[] = "1.4.4";
constexpr char kPasswordFile[] = "NIMBNODE.PWD";
constexpr char kNodelistDirectory[] = ".";

// Exit statuses beyond the 0 and 1 of every run.
constexpr int kExitPreviousKept = 2;  // the new list had no or too few entries
constexpr int kExitLocked = 3;        // another run held the directory too long

// Printed for --help, for a run without arguments, and for an unknown option.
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
    "            compatible with the XLatList `NODASH' option.\n"
    "\n"
    "            -k ... keep going: a list with no entries, or with fewer than\n"
    "                   half the entries of the one it replaces, replaces it too.\n"
    "            -lFILE appends what the run says to the log FILE.\n"
    "Exit status: 0 done; 1 stopped; 2 the previous SYS/IDX files kept, since the\n"
    "new list has no entries or fewer than half of theirs; 3 another run used the\n"
    "directory for longer than this one waits.\n";

// Every option argument in order; false at the first one that is not known.
bool read_options(int argc, char** argv, Settings* settings) {
  // Arguments without a leading dash are ignored, and only the character after the dash is
  // checked, so "-fx" acts as -f. -d is accepted and changes nothing, and -l needs a file name
  // joined to it.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') continue;
    switch (arg[1]) {
      case 'f': case 'F': settings->write_files = true; break;
      case 'd': case 'D': break;
      case 's': case 'S': settings->national_only = true; break;
      case 'o': case 'O': settings->overseas_only = true; break;
      case 'h': case 'H': settings->skip_hubs = true; break;
      case 'k': case 'K': settings->keep_going = true; break;
      case 'l': case 'L':
        if (arg[2] == '\0') return false;
        settings->log_path = arg + 2;
        break;
      default: return false;
    }
  }
  return true;
}

// fatal's way out while a log is open: the log's last line gives the status.
[[noreturn]] void end_logged(int code) {
  // The log is closed with the exit code before the process ends, so the status is recorded.
  runlog::end_console_copy(code);
  std::exit(code);
}

// Passed to the lock as its notice, shown once the lock has to wait.
void say_waiting() {
  con_direct_printf("Another run is using this nodelist directory; waiting up to %d seconds.\n",
                    dirlock::wait_seconds(fido::kNodelistLockWaitVariable, fido::kNodelistLockWaitSeconds));
  con_flush();
}

// The compiled files' own names: their temporaries and second names are this program's.
bool compiled_file(std::string_view name) {
  // Passed to remove_dead_run_files to tell it which files in the directory are this program's
  // outputs.
  for (std::string_view own : {"NODELIST.SYS", "NODELIST.IDX", "OVERSEAS.SYS", "OVERSEAS.IDX"}) {
    if (ascii::same_letters(name, own)) return true;
  }
  return false;
}

// Under the lock, before anything else: a replacement of a pair that a run stopped in is
// finished (or undone, when its new files were not whole yet), then the temporaries that
// stopped runs left go.
void clear_stopped_runs() {
  // A swap record left for either output pair means a stopped run was replacing it. That
  // replacement is completed before anything else, and failing to complete it ends the run.
  for (const char* name : {"NODELIST.SYS", "OVERSEAS.SYS"}) {
    const std::string record = fido::swap_record_name(name);
    if (!dos::exists(record)) continue;
    std::string error;
    if (!whole::finish_together(dos::resolve(record), &error)) {
      error_write(error + "\n");
      fatal("finish the replacement a stopped run left");
    }
    con_direct_printf("Finished the replacement of %s that a stopped run left.\n", name);
  }
  for (const std::string& name : fido::remove_dead_run_files("./", compiled_file)) {
    con_direct_printf("Removed %s, left by a stopped run.\n", name.c_str());
  }
}

// The run itself: banner, usage, options, announcements, the pass and the statistics.
int run(NimbnodeState* state, int argc, char** argv) {
  Settings* settings = &state->settings;
  const Counters& counters = state->counters;

  // --version is checked before the banner so that it prints only the version text, while --help
  // comes after the banner.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      con_write(nimb::version_text("NIMBnode", kVersion));
      return con_flush() ? 0 : 1;
    }
  }
  con_direct_printf("NIMBnode [%s] nodelist compiler for Nimb-Board; made by the Nimb node tools team.\n",
                    kVersion);
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      con_direct(kUsage);
      return con_flush() ? 0 : 1;
    }
  }
  // Running with no arguments at all shows the usage and ends with status 1.
  if (argc < 2 || !read_options(argc, argv, settings)) {
    con_direct(kUsage);
    con_flush();
    return 1;
  }

  // The log is opened before the announcements so they are copied into it. From then on, fatal
  // exits through end_logged so the log records the status.
  if (!settings->log_path.empty()) {
    if (!runlog::open(settings->log_path, "NIMBnode", argc, argv)) {
      error_line(("Can't open the log " + settings->log_path).c_str());
      return 1;
    }
    runlog::copy_console();
    set_fatal_exit(end_logged);
  }

  // Giving both -s and -o cancels both, so every phone is kept under the NODELIST names. -o alone
  // switches the outputs to the OVERSEAS names.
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

  dirlock::DirectoryLock lock;
  // The directory is locked only when files are written. Display-only runs neither wait nor clear
  // stopped runs.
  if (settings->write_files) {
    const int wait = dirlock::wait_seconds(fido::kNodelistLockWaitVariable, fido::kNodelistLockWaitSeconds);
    switch (dirlock::lock_directory(kNodelistDirectory, wait, say_waiting, &lock)) {
      case dirlock::LockResult::held:
        break;
      case dirlock::LockResult::timed_out:
        con_direct_printf("Another run is using this nodelist directory - exiting.\n");
        con_flush();
        return kExitLocked;
      case dirlock::LockResult::failed:
        fatal("lock the nodelist directory");
    }
    clear_stopped_runs();
  }

  // A missing password file is not an error: passwords_read records whether it was read, and the
  // list stays empty.
  state->passwords_read = load_passwords(kPasswordFile, &state->passwords);
  if (settings->revision != 5 && settings->revision != 6) fatal("bad nodelist version!");
  const PassEnd end = compile_nodelist(state);

  con_direct_printf("Entries     %5d\n", counters.entries);
  con_direct_printf("Hubs        %5d\n", counters.hubs);
  con_direct_printf("Nets        %5d\n", counters.nets);
  con_direct_printf("Regions     %5d\n", counters.regions);
  con_direct_printf("Countries   %5d\n", counters.countries);
  con_direct_printf("Skipped     %5d\n", counters.skipped);
  // When the previous pair was kept, the run reports both entry counts and ends with status 2. A
  // failed flush still turns that status into 1.
  if (end == PassEnd::previous_kept) {
    con_direct_printf("NODELIST.BBS gives %" PRId64 " entries and %s holds %" PRId64
                      ": the previous %s and %s are kept (-k takes the new list).\n",
                      state->written_entries, settings->record_name, state->previous_entries, settings->record_name,
                      settings->index_name);
    return con_flush() ? kExitPreviousKept : 1;
  }
  return con_flush() ? 0 : 1;
}

}  // namespace

// close_on_fatal lets fatal close the pass's streams while the run is going, and it is cleared
// afterwards. If a log is open, fatal's exit hook is removed before the log is ended with the
// run's code, and then the state is reset.
int run_nimbnode(int revision, int argc, char** argv) {
  NimbnodeState state;
  state.settings.revision = revision;
  close_on_fatal(&state.streams);
  const int code = run(&state, argc, argv);
  close_on_fatal(nullptr);
  if (runlog::is_open()) {
    set_fatal_exit(nullptr);
    runlog::end_console_copy(code);
  }
  reset_state(&state);
  return code;
}

}  // namespace nimbnode
