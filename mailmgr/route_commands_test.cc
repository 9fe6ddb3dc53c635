// Route commands against the same commands done by searching the directory again after every
// rename or merge: the same console text and the same files with the same bytes.
#include "mailmgr/route_commands.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "fido/holding_names.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/merges.h"
#include "mailmgr/zarv_state.h"
#include "tests/support/encoders.h"
#include "tests/support/output.h"
#include "tests/support/scratch.h"

namespace zarv {

using namespace fido;

namespace {

using scratch::write_file;

// A packet of one message with the text.
std::string packet_with(const std::string& text) {
  return encode::packet(encode::filler_header('h'), {encode::packed_message(encode::message_with_text(text))});
}

// A holding area of many nets: hosts present or not, attach lists, nets below 100, names in
// lower case, hold packets, requests, archives, no-send names and names of other programs.
void fill(const std::string& dir) {
  write_file(dir + "readme.txt", "not a node's file");
  write_file(dir + "0064000.OUT", "short name");
  for (int i = 0; i < 600; ++i) {
    int net = (i % 3 == 0) ? 40 + i % 90 : 100 + i % 23;
    int node = i % 40 == 7 ? 0 : i;  // unique names, and some hosts of their own
    char base[16];
    std::snprintf(base, sizeof base, i % 5 == 0 ? "%04X%04X" : "%04x%04x", net, node);
    std::string b = dir + base;
    std::string text = "message " + std::to_string(i);
    switch (i % 8) {
      case 0:
        write_file(b + ".OUT", packet_with(text));
        write_file(b + ".FLO", "c:\\f" + std::to_string(i) + "\n");
        break;
      case 1:
        write_file(b + ".HUT", packet_with(text));
        write_file(b + ".REQ", "FILES\r\n");
        break;
      case 2:
        write_file(b + ".NOT", packet_with(text));
        break;
      case 3:
        write_file(b + ".CUT", packet_with(text));
        write_file(b + ".MO1", "archive");
        break;
      default:
        write_file(b + ".OUT", packet_with(text));
    }
  }
}

ZarvState state_for(const std::string& holding) {
  ZarvState state;
  state.settings.holding_area = holding;
  state.params.own_count = 1;
  state.params.own[0] = NodeAddress{104, 5};
  state.params.primary = state.params.own[0];
  return state;
}

std::string run_line(ZarvState& state, RouteCommand command, const std::string& list) {
  RouteLine line;
  line.command = command;
  line.list = list;
  line.own = state.params.primary;
  line.entry = NodeSpec{line.own.net, line.own.node};
  ArchiveTarget target;
  const std::string out = output::capture([&] { carry_out_route_line(state, line, target); }).out;
  // The run's flag templates go with its end.
  release_all(state.busy);
  return out;
}

// "leave all" as searching again from the first name after every rename.
void leave_all_by_search(ZarvState& state) {
  const std::string& holding = state.settings.holding_area;
  for (bool renamed = true; renamed;) {
    renamed = false;
    for (const std::string& name : dos::find_files(holding + "*.*")) {
      NodeAddress address;
      std::string_view ext;
      if (!parse_holding_name(name, &address, &ext)) continue;
      char first = ascii::upper(ext[0]);
      if (std::string("HNMPR").find(first) != std::string::npos) continue;
      std::string kind{ascii::upper(ext[1]), ascii::upper(ext[2])};
      if (kind != "UT" && kind != "LO") continue;
      con_printf("\rLEAVE   %4d/%-4d", address.net, address.node);
      EXPECT_TRUE(dos::rename_file(holding + name, holding + name.substr(0, 9) + "N" + ext[0] + ext[2]));
      renamed = true;
      break;
    }
  }
}

// "route" as taking the name after the passed-over ones from a new search every time.
void route_by_search(ZarvState& state) {
  const std::string& holding = state.settings.holding_area;
  for (std::size_t passed = 0;;) {
    std::vector<std::string> names = dos::find_files(holding + "*.OUT");
    if (passed >= names.size()) break;
    NodeAddress address;
    std::string_view ext;
    if (!parse_holding_name(names[passed], &address, &ext) || address.node == 0 ||
        static_cast<std::uint16_t>(address.net) < 100 || dos::exists(normal_attach_list_name(holding, address))) {
      ++passed;
      continue;
    }
    NodeAddress host{address.net, 0};
    open_packet(state, kFlavourNormal, host);
    close_packet(state);
    EXPECT_TRUE(merge_packets(state, normal_packet_name(holding, address), normal_packet_name(holding, host)));
  }
}

// Packets made by route carry the clock in their header: compare them from their messages on.
std::map<std::string, std::string> comparable(std::map<std::string, std::string> files) {
  for (auto& [name, bytes] : files) {
    if (name.size() == 12 && name.substr(4, 4) == "0000") bytes = bytes.substr(std::min<std::size_t>(58, bytes.size()));
  }
  return files;
}

// Two holding areas filled alike: one for the command, one for the search it is compared with.
struct TwoAreas {
  TwoAreas() {
    fill(fast.path + "/");
    fill(slow.path + "/");
  }
  scratch::Dir fast;
  scratch::Dir slow;
  ZarvState fast_state = state_for(fast.path + "/");
  ZarvState slow_state = state_for(slow.path + "/");
};

TEST(RouteCommands, LeaveAllAsSearchingAgainAfterEveryRename) {
  TwoAreas a;
  std::string fast_out = run_line(a.fast_state, RouteCommand::kLeave, " all");
  std::string slow_out = output::capture([&] { leave_all_by_search(a.slow_state); }).out;
  EXPECT_GT(fast_out.size(), 1000u);
  EXPECT_TRUE(fast_out == slow_out);
  EXPECT_EQ(scratch::contents(a.fast.path), scratch::contents(a.slow.path));
}

TEST(RouteCommands, RouteAsSearchingAgainAfterEveryMerge) {
  TwoAreas a;
  EXPECT_EQ(run_line(a.fast_state, RouteCommand::kRoute, ""), "");
  EXPECT_EQ(output::capture([&] { route_by_search(a.slow_state); }).out, "");
  auto fast_files = comparable(scratch::contents(a.fast.path));
  auto slow_files = comparable(scratch::contents(a.slow.path));
  EXPECT_EQ(fast_files.size(), slow_files.size());
  EXPECT_TRUE(fast_files == slow_files);
  EXPECT_EQ(fast_files.count("00670000.OUT"), 1u);  // a host packet made by route
  EXPECT_EQ(fast_files.count("0064000.OUT"), 1u);
}

}  // namespace

}  // namespace zarv
