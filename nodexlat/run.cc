// NIMBxlat's run sequence.
#include "nodexlat/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "common/console.h"
#include "common/console_log.h"
#include "common/directory_lock.h"
#include "common/dosfs.h"
#include "common/log_file.h"
#include "common/program_version.h"
#include "common/whole_file.h"
#include "fido/nodelist_dir.h"
#include "fido/raw_nodelist.h"
#include "nodexlat/chain.h"
#include "nodexlat/control_file.h"
#include "nodexlat/inputs.h"
#include "nodexlat/last_list.h"
#include "nodexlat/options.h"
#include "nodexlat/outputs.h"
#include "nodexlat/report.h"
#include "nodexlat/summary.h"
#include "nodexlat/translate.h"
#include "nodexlat/xlat_state.h"

namespace nodexlat {

namespace {

// Given to version_text with the program's name for --version.
constexpr char kOwnVersion[] = "1.0";
constexpr char kNodelistText[] = "NODELIST.BBS";
constexpr char kFlagFile[] = "nodelist.fon";

// NODELIST.nnn after the header's day.
std::string raw_list_name(int day) {
  // "NODELIST." is 9 characters, and %03d pads the day: day 5 gives "NODELIST.005".
  char name[16];
  std::snprintf(name, sizeof name, "NODELIST.%03d", day);
  return name;
}

// Called by lock_directory while it waits. It reads the same variable and default as
// hold_output_directory, so the seconds it shows are the wait in force.
void say_waiting() {
  report("another run is using the output directory; waiting up to " +
         std::to_string(dirlock::wait_seconds(fido::kNodelistLockWaitVariable, fido::kNodelistLockWaitSeconds)) +
         " seconds");
}

// NODELIST.BBS, nodelist.fon and NODELIST.nnn: their temporaries and second names are this
// program's.
bool output_file(std::string_view name) {
  // Passed to remove_dead_run_files to pick this program's files. Letter case is ignored, and the
  // raw name must be "NODELIST." followed by exactly three digits.
  if (ascii::same_letters(name, kNodelistText) || ascii::same_letters(name, kFlagFile)) return true;
  constexpr std::string_view kRawStem = "NODELIST.";
  if (name.size() != kRawStem.size() + 3 || !ascii::same_letters(name.substr(0, kRawStem.size()), kRawStem)) return false;
  for (char c : name.substr(kRawStem.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Takes the output directory's lock and clears what a stopped run left there.
int hold_output_directory(const std::string& dir, dirlock::DirectoryLock* lock) {
  const int wait = dirlock::wait_seconds(fido::kNodelistLockWaitVariable, fido::kNodelistLockWaitSeconds);
  switch (dirlock::lock_directory(dir, wait, say_waiting, lock)) {
    case dirlock::LockResult::held:
      break;
    case dirlock::LockResult::timed_out:
      report("another run is using the output directory " + dir + " - exiting; nothing was touched");
      return kExitLocked;
    case dirlock::LockResult::failed:
      report("cannot use the output directory " + dir + ": " + std::strerror(errno));
      return kExitOutput;
  }
  // A replacement a stopped run left is finished (or undone, when its new files were not
  // whole yet) before anything else, then the temporaries of stopped runs go.
  const std::string record = swap_record(dir);
  // An empty record means the directory could not be resolved, and the finishing step is skipped.
  if (!record.empty() && dos::exists(record)) {
    std::string error;
    // If the replacement cannot be finished, the run stops with kExitOutput before any temporaries
    // are removed.
    if (!whole::finish_together(record, &error)) {
      report(error);
      return kExitOutput;
    }
    report("finished the replacement of the outputs that a stopped run left");
  }
  std::string prefix = dos::resolve(dir);
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  for (const std::string& name : fido::remove_dead_run_files(prefix, output_file)) {
    report("removed " + name + ", left by a stopped run");
  }
  return kExitDone;
}

// Stages run in a fixed order and each returns its status on failure. --version and --help return
// before the log or the lock is touched. The log opens before the lock so that waiting messages
// are copied into it. The control file is read only once the directory is held.
int run(XlatState& state, const std::vector<std::string>& args, int argc, char** argv) {
  std::string error;
  if (!parse_options(args, &state.options, &error)) {
    report(error);
    error_write(kUsage);
    return kExitUsage;
  }
  // --version wins when both it and --help are given.
  if (state.options.version) {
    con_write(nimb::version_text("NIMBxlat", kOwnVersion));
    return kExitDone;
  }
  if (state.options.help) {
    con_write(kUsage);
    return kExitDone;
  }
  if (!state.options.log_path.empty()) {
    // A log that cannot be opened counts as a usage error, status 1.
    if (!runlog::open(state.options.log_path, kProgram, argc, argv)) {
      report("cannot open the log " + state.options.log_path + ": " + std::strerror(errno));
      return kExitUsage;
    }
    runlog::copy_console();
  }
  dirlock::DirectoryLock lock;
  // The lock is a local of run, so it outlives every later step, the writing of the outputs
  // included.
  int status = hold_output_directory(state.options.output_dir, &lock);
  if (status != kExitDone) return status;
  fido::SettingsError settings_error;
  if (!read_control_file(state.options.control_file, &state.control, &settings_error)) {
    report(fido::settings_error_text(settings_error));
    return kExitUsage;
  }
  status = gather_inputs(&state);
  if (status != kExitDone) return status;
  status = reach_newest_list(&state);
  if (status != kExitDone) return status;
  std::string last;
  // Without -a, a list not newer than the raw list written with the current NODELIST.BBS ends the
  // run with status 7, and nothing is written.
  if (!state.options.again && translated_before(state.options.output_dir, state.list.header, &last)) {
    con_printf("Nothing new: the list reached, '%.*s', is not newer than %s, translated last time; the outputs are "
               "left as they are (-a translates it again).\n",
               static_cast<int>(state.list.lines[0].size()), state.list.lines[0].data(), last.c_str());
    // A console that cannot be flushed turns any result into kExitOutput.
    return con_flush() ? kExitNothingNew : kExitOutput;
  }

  translate_list(state.control, state.list.lines, &state.bbs, &state.fon, &state.counts);
  const fido::NodeAddress& own = state.control.own;
  // An own net missing from the list is only a warning; the outputs are still written.
  if (!state.counts.own_net_found) {
    report("the own net " + std::to_string(own.zone) + ":" + std::to_string(own.net) + " is not in the list");
  }

  // The list translated goes beside the outputs whenever its CRC is verified: it is the
  // base of next week's diff, and tells the next run whether its list is new.
  std::vector<OutputFile> outputs = {{kNodelistText, &state.bbs}, {kFlagFile, &state.fon}};
  // An unverified list is not written, so any NODELIST.nnn already there stays. The warning
  // appears only when diffs were applied to reach the list.
  if (state.list.verified) {
    state.raw_name = raw_list_name(state.list.header.day);
    // bbs, fon and the raw lines are pointed to, not copied, so state has to stay alive until
    // write_outputs returns.
    outputs.push_back({state.raw_name, nullptr, &state.list.lines});
  } else if (!state.list.diffs.empty()) {
    report("the updated raw list is not written, since its CRC was not verified");
  }
  // outputs_time gives every file one stamp, and that stamp is what translated_before matches in
  // the next run.
  if (!write_outputs(state.options.output_dir, outputs, outputs_time(), &error)) {
    report(error);
    return kExitOutput;
  }
  std::vector<std::string> written;
  // The names are kept in write order for the summary's Written line.
  for (const OutputFile& output : outputs) written.push_back(output.name);
  print_summary(state, written);
  return con_flush() ? kExitDone : kExitOutput;
}

}  // namespace

// argv[0] is dropped for parsing, but argc and argv still go to run for the log.
int run_nimbxlat(int argc, char** argv) {
  XlatState state;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = run(state, args, argc, argv);
  // The console copy is ended with the final status, however run returned.
  if (runlog::is_open()) runlog::end_console_copy(status);
  return status;
}

}  // namespace nodexlat
