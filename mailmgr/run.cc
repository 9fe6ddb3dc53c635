// Zarv's run: banner, options, checks, settings, then the phases in their order.
#include "mailmgr/run.h"

#include <cstdlib>

#include "common/console.h"
#include "fido/parameter_file.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/message_scan.h"
#include "mailmgr/options.h"
#include "mailmgr/packing.h"
#include "mailmgr/route_commands.h"

namespace zarv {
namespace {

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

}  // namespace

void run_phases(ZarvState& state) {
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
  con_write(kBanner);
  state.settings = Settings{};
  state.settings.info_file = default_info_file();
  if (args.empty() || !parse_options(args, &state.settings)) {
    con_write(kZarvUsage);
    return kExitStopped;
  }
  const Settings& s = state.settings;
  if (s.info_file.empty()) {
    con_write("No .PRM file specified.\r\n");
    return kExitStopped;
  }
  if (!read_parameters(s.info_file, &state.params)) return kExitStopped;
  if (s.message_path.empty()) {
    con_write("No MESSAGE PATH specified.\r\n");
    return kExitStopped;
  }
  if (s.holding_area.empty()) {
    con_write("No HOLD PATH specified.\r\n");
    return kExitStopped;
  }
  print_settings(s);
  run_phases(state);
  return kExitDone;
}

void end_run(ZarvState& state, int code) {
  close_packet(state);
  con_flush();
  std::exit(code);
}

}  // namespace zarv
