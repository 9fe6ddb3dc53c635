// Route commands against the same commands done by searching the directory again after every
// rename or merge: the same console text and the same files with the same bytes.
#include "mailmgr/route_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/dosfs.h"
#include "mailmgr/scratch_files_for_tests.h"
#include "mailmgr/current_packet.h"
#include "fido/holding_names.h"
#include "common/ascii.h"
#include "mailmgr/flavour_change.h"
#include "mailmgr/merges.h"
#include "fido/holding_names.h"
#include "mailmgr/zarv_state.h"

namespace zarv {

using namespace fido;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;


std::string packet_with(const std::string& text) {
  return std::string(58, 'h') + "\2\0"s + std::string(12, '\0') + "date\0to\0from\0subject\0"s + text + "\0\0\0"s;
}

// A holding area of many nets: hosts present or not, attach lists, nets below 100, names in
// lower case, hold packets, requests, archives, no-send names and names of other programs.
void fill(const std::string& dir) {
  put_file(dir + "readme.txt", "not a node's file");
  put_file(dir + "0064000.OUT", "short name");
  for (int i = 0; i < 600; ++i) {
    int net = (i % 3 == 0) ? 40 + i % 90 : 100 + i % 23;
    int node = i % 40 == 7 ? 0 : i;  // unique names, and some hosts of their own
    char base[16];
    std::snprintf(base, sizeof base, i % 5 == 0 ? "%04X%04X" : "%04x%04x", net, node);
    std::string b = dir + base;
    std::string text = "message " + std::to_string(i);
    switch (i % 8) {
      case 0:
        put_file(b + ".OUT", packet_with(text));
        put_file(b + ".FLO", "c:\\f" + std::to_string(i) + "\n");
        break;
      case 1:
        put_file(b + ".HUT", packet_with(text));
        put_file(b + ".REQ", "FILES\r\n");
        break;
      case 2:
        put_file(b + ".NOT", packet_with(text));
        break;
      case 3:
        put_file(b + ".CUT", packet_with(text));
        put_file(b + ".MO1", "archive");
        break;
      default:
        put_file(b + ".OUT", packet_with(text));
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
  testing::internal::CaptureStdout();
  carry_out_route_line(state, line, target);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// "leave all" as searching again from the first name after every rename.
std::string leave_all_by_search(ZarvState& state) {
  const std::string& holding = state.settings.holding_area;
  testing::internal::CaptureStdout();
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
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// "route" as taking the name after the passed-over ones from a new search every time.
std::string route_by_search(ZarvState& state) {
  const std::string& holding = state.settings.holding_area;
  testing::internal::CaptureStdout();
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
    open_packet(state, kFlavourNormal, host, false);
    close_packet(state);
    EXPECT_TRUE(merge_packets(state, normal_packet_name(holding, address), normal_packet_name(holding, host)));
  }
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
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
    fill(fast.path);
    fill(slow.path);
  }
  ScratchDir fast;
  ScratchDir slow;
  ZarvState fast_state = state_for(fast.path);
  ZarvState slow_state = state_for(slow.path);
};

TEST(RouteCommands, LeaveAllAsSearchingAgainAfterEveryRename) {
  TwoAreas a;
  std::string fast_out = run_line(a.fast_state, RouteCommand::kLeave, " all");
  std::string slow_out = leave_all_by_search(a.slow_state);
  EXPECT_GT(fast_out.size(), 1000u);
  EXPECT_TRUE(fast_out == slow_out);
  EXPECT_EQ(directory_contents(a.fast.path), directory_contents(a.slow.path));
}

TEST(RouteCommands, RouteAsSearchingAgainAfterEveryMerge) {
  TwoAreas a;
  EXPECT_EQ(run_line(a.fast_state, RouteCommand::kRoute, ""), "");
  EXPECT_EQ(route_by_search(a.slow_state), "");
  auto fast_files = comparable(directory_contents(a.fast.path));
  auto slow_files = comparable(directory_contents(a.slow.path));
  EXPECT_EQ(fast_files.size(), slow_files.size());
  EXPECT_TRUE(fast_files == slow_files);
  EXPECT_EQ(fast_files.count("00670000.OUT"), 1u);  // a host packet made by route
  EXPECT_EQ(fast_files.count("0064000.OUT"), 1u);
}

}  // namespace

}  // namespace zarv
