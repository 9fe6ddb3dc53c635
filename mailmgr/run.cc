// Zarv's run: banner, options, checks, settings, the lock, then the phases in their order.
#include "mailmgr/run.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/program_version.h"
#include "fido/holding_names.h"
#include "fido/node_settings.h"
#include "fido/parameter_file.h"
#include "mailmgr/archive.h"
#include "mailmgr/bundle_recovery.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/merge_records.h"
#include "mailmgr/message_scan.h"
#include "mailmgr/options.h"
#include "mailmgr/outbounds.h"
#include "mailmgr/packing.h"
#include "mailmgr/packing_commit.h"
#include "mailmgr/route_commands.h"
#include "mailmgr/run_lock.h"
#include "mailmgr/run_log.h"

namespace zarv {
namespace {

constexpr char kOwnVersion[] = "1.04";
constexpr char kBanner[] = "Zarv [1.04]\r\n\n";

// Reads the parameter file, saying why when it cannot.
bool read_parameters(const std::string& path, fido::ParameterData* params) {
  switch (fido::read_parameter_file(path, params)) {
    case fido::ParameterRead::ok:
      return true;
    case fido::ParameterRead::cannot_open:
      con_printf("Could not open '%s' - exiting\r\n", path.c_str());
      return false;
    case fido::ParameterRead::cannot_read:
      con_printf("Could not read from '%s' - exiting\r\n", path.c_str());
      return false;
    case fido::ParameterRead::wrong_version:
      con_printf("Wrong control file version found in '%s' - exiting\r\n", path.c_str());
      return false;
  }
  return false;
}

// The run that a signal stops: its busy flags go, so that the mailer is not kept from the
// nodes until the flags grow old. Every file is whole at every instant, so nothing else
// needs undoing. The handler reaches the run through this pointer only.
ZarvState* g_stopping = nullptr;

// How end_run leaves the process (nullptr: it exits).
RunExit g_run_exit = nullptr;

extern "C" void stop_on_signal(int signal_number) {
  if (g_stopping != nullptr) remove_flags_now(g_stopping->busy);
  std::_Exit(128 + signal_number);
}

void remove_flags_on_signals(ZarvState& state) {
  g_stopping = &state;
  struct sigaction action {};
  action.sa_handler = stop_on_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

// The path of the holding area the run waits for, for the one line that says it waits.
const std::string* g_waited_for = nullptr;

void say_waiting(int seconds) {
  con_printf("Waiting up to %d second%s for another run of Zarv using '%s'\r\n", seconds, seconds == 1 ? "" : "s",
             g_waited_for->c_str());
  con_flush();
}

// Takes the lock of the holding area (when it exists), saying why when it cannot.
int lock_run(ZarvState& state) {
  const std::string& holding = state.settings.holding_area;
  if (!dos::is_directory(holding)) return kExitDone;
  g_waited_for = &holding;
  switch (lock_holding_area(holding, &state.lock, say_waiting)) {
    case LockResult::held:
      return kExitDone;
    case LockResult::timed_out:
      con_printf("Another run of Zarv is using '%s' - exiting\r\n", holding.c_str());
      return kExitLocked;
    case LockResult::failed:
      error_line(("Can't lock " + holding).c_str());
      return kExitStopped;
  }
  return kExitStopped;
}

// The attach lists name files in the holding area by its path, and the mailer reads them
// from its own working directory: a relative path does not reach them from there.
void warn_relative_holding_area(const std::string& holding) {
  if (dos::is_separator(holding[0])) return;
  error_write("Zarv: the holding area " + holding +
              " is a relative path: the mailer reads the paths in attach lists from its own directory"
              " and will not find them; give -h an absolute path\n");
}

// --help or --version among the arguments: what to print, and the status.
bool asked_about_program(const std::vector<std::string>& args, int* status) {
  for (const std::string& arg : args) {
    if (arg == "--version") {
      con_write(nimb::version_text("Zarv", kOwnVersion));
      *status = kExitDone;
      return true;
    }
    if (arg == "--help") {
      con_write(kBanner);
      con_write(kZarvUsage);
      *status = kExitDone;
      return true;
    }
  }
  return false;
}

// Everything before the phases: kExitDone when the phases may run.
int start_run(ZarvState& state, const std::vector<std::string>& args) {
  con_write(kBanner);
  state.settings = Settings{};
  state.settings.info_file = default_info_file();
  if (args.empty() || !parse_options(args, &state.settings)) {
    con_write(kZarvUsage);
    return kExitStopped;
  }
  const Settings& s = state.settings;
  // The log is opened first, so that it also tells why a run stopped.
  if (!s.log_file.empty() && !open_run_log(s.log_file, args)) {
    error_line(("Can't open log " + s.log_file).c_str());
    return kExitStopped;
  }
  if (s.unknown_option) {
    // Said on the console while the options were read, before the log was open.
    log_note("-k not supported yet");
    carried_on(state);
  }
  if (s.info_file.empty()) {
    con_write("No .PRM file specified.\r\n");
    return kExitStopped;
  }
  if (!read_parameters(s.info_file, &state.params)) return kExitStopped;
  if (!s.node_settings_file.empty()) {
    fido::SettingsError error;
    if (!fido::read_node_settings(s.node_settings_file, &state.node, &error)) {
      con_printf("%s - exiting\r\n", fido::settings_error_text(error).c_str());
      return kExitStopped;
    }
    state.busy.own_zone = state.node.zone;
  }
  if (s.message_path.empty()) {
    con_write("No MESSAGE PATH specified.\r\n");
    return kExitStopped;
  }
  if (s.holding_area.empty()) {
    con_write("No HOLD PATH specified.\r\n");
    return kExitStopped;
  }
  print_settings(s);
  warn_relative_holding_area(s.holding_area);
  remove_flags_on_signals(state);
  return lock_run(state);
}

// What the run leaves behind in every way it ends; the log's last line gives the status.
void finish_run(ZarvState& state, int code) {
  close_packet(state);
  // Packets written before a failure that ends the run still go, with their marks.
  commit_packing(state);
  remove_settled_bundle_records(state);
  release_all(state.busy);
  unlock_holding_area(&state.lock);
  close_run_log(code);
  con_flush();
}

}  // namespace

void run_phases(ZarvState& state) {
  // What a stopped run left half-done is finished or undone first: its packing before its
  // flags go, which keep the mailer from the packets until their messages are marked.
  recover_packing(state);
  for (const fido::OutboundDirectory& where : existing_outbounds(state)) remove_flags_of_stopped_runs(where.path);
  recover_merges(state);
  recover_bundles(state);
  // With -z the holding area is normalized first.
  if (state.settings.normalize_first) normalize_holding_area(state);
  // With -p the prescan route file is carried out, with no schedule tag.
  run_route_file(state, state.settings.prescan_file, 0);
  // The message scan builds the work list; packing follows when the message path holds any
  // message file.
  if (scan_messages(state)) pack_messages(state);
  // The control route file is carried out with the schedule tag of -s.
  run_route_file(state, state.settings.control_file, state.settings.schedule_tag);
  close_packet(state);
}

int run_zarv(ZarvState& state, const std::vector<std::string>& args) {
  // A closed output (Zarv ... | head) stops neither the run nor its delivery: what the
  // console cannot take is lost, the log goes on.
  std::signal(SIGPIPE, SIG_IGN);
  int status = kExitDone;
  if (asked_about_program(args, &status)) {
    con_flush();
    return status;
  }
  status = start_run(state, args);
  if (status == kExitDone) {
    run_phases(state);
    status = state.failures > 0 ? kExitCarriedOn : kExitDone;
  }
  finish_run(state, status);
  return status;
}

void end_run(ZarvState& state, int code) {
  finish_run(state, code);
  if (g_run_exit != nullptr) g_run_exit(code);
  std::exit(code);
}

void set_run_exit(RunExit leave) { g_run_exit = leave; }

}  // namespace zarv
