// Zarv's run: banner, options, checks, settings, then the phases in their order.
#include "mailmgr/run.h"

#include "common/console.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/message_scan.h"
#include "mailmgr/options.h"
#include "mailmgr/packing.h"
#include "mailmgr/parameter_file.h"
#include "mailmgr/route_commands.h"

namespace {

constexpr char kBanner[] = "Zarv [1.04]\r\n\n";

}  // namespace

void run_phases(ZarvState& state) {
  // 1. With -z the holding area is normalized first.
  if (state.settings.normalize_first) normalize_holding_area(state);
  // 2. With -p the prescan route file is carried out, with no schedule tag.
  run_route_file(state, state.settings.prescan_file, 0);
  // 3. The message scan builds the work list.
  // 4. Packing, when the message path holds any message file.
  if (scan_messages(state)) pack_messages(state);
  // 5. The control route file is carried out with the schedule tag of -s.
  run_route_file(state, state.settings.control_file, state.settings.schedule_tag);
  close_packet(state);
}

int run_zarv(ZarvState& state, const std::vector<std::string>& args) {
  con_write(kBanner);
  state.settings = Settings{};
  state.settings.info_file = default_info_file();
  if (args.empty() || !parse_options(args, &state.settings)) {
    con_write(kZarvUsage);
    return 1;
  }
  const Settings& s = state.settings;
  if (s.info_file.empty()) {
    con_write("No .PRM file specified.\r\n");
    return 1;
  }
  if (!read_parameter_file(s.info_file, &state.params)) return 1;
  if (s.message_path.empty()) {
    con_write("No MESSAGE PATH specified.\r\n");
    return 1;
  }
  if (s.holding_area.empty()) {
    con_write("No HOLD PATH specified.\r\n");
    return 1;
  }
  print_settings(s);
  run_phases(state);
  return 0;
}
