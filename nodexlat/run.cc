// NIMBxlat's run sequence.
#include "nodexlat/run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/console.h"
#include "fido/raw_nodelist.h"
#include "nodexlat/chain.h"
#include "nodexlat/control_file.h"
#include "nodexlat/inputs.h"
#include "nodexlat/options.h"
#include "nodexlat/outputs.h"
#include "nodexlat/report.h"
#include "nodexlat/summary.h"
#include "nodexlat/translate.h"
#include "nodexlat/xlat_state.h"

namespace nodexlat {

namespace {

constexpr char kNodelistText[] = "NODELIST.BBS";
constexpr char kFlagFile[] = "nodelist.fon";

// NODELIST.nnn after the header's day.
std::string raw_list_name(int day) {
  char name[16];
  std::snprintf(name, sizeof name, "NODELIST.%03d", day);
  return name;
}

int run(XlatState& state, const std::vector<std::string>& args) {
  std::string error;
  if (!parse_options(args, &state.options, &error)) {
    report(error);
    error_write(kUsage);
    return kExitUsage;
  }
  if (state.options.help) {
    con_write(kUsage);
    return kExitDone;
  }
  fido::SettingsError settings_error;
  if (!read_control_file(state.options.control_file, &state.control, &settings_error)) {
    report(fido::settings_error_text(settings_error));
    return kExitUsage;
  }
  int status = gather_inputs(&state);
  if (status != kExitDone) return status;
  status = reach_newest_list(&state);
  if (status != kExitDone) return status;

  translate_list(state.control, state.list.lines, &state.bbs, &state.fon, &state.counts);
  const fido::NodeAddress& own = state.control.own;
  if (!state.counts.own_net_found) {
    report("the own net " + std::to_string(own.zone) + ":" + std::to_string(own.net) + " is not in the list");
  }

  std::vector<OutputFile> outputs = {{kNodelistText, &state.bbs}, {kFlagFile, &state.fon}};
  if (!state.list.diffs.empty()) {
    if (state.list.verified) {
      state.raw_name = raw_list_name(state.list.header.day);
      outputs.push_back({state.raw_name, nullptr, &state.list.lines});
    } else {
      report("the updated raw list is not written, since its CRC was not verified");
    }
  }
  if (!write_outputs(state.options.output_dir, outputs, &error)) {
    report(error);
    return kExitOutput;
  }
  std::vector<std::string> written;
  for (const OutputFile& output : outputs) written.push_back(output.name);
  print_summary(state, written);
  return con_flush() ? kExitDone : kExitOutput;
}

}  // namespace

int run_nimbxlat(int argc, char** argv) {
  XlatState state;
  const std::vector<std::string> args(argv + 1, argv + argc);
  return run(state, args);
}

}  // namespace nodexlat
