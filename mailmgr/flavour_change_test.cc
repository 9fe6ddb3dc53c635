// Holding-area maintenance: merging packets and attach lists, and flavour changes in batches.
#include "mailmgr/flavour_change.h"
#include "mailmgr/merges.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/dosfs.h"
#include "fido/holding_names.h"
#include "mailmgr/scratch_files_for_tests.h"

namespace zarv {

using namespace fido;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A run's state for merges and flavour changes in the holding area (a path ending in "/").
ZarvState& state_in(const std::string& holding) {
  static ZarvState state;
  state = ZarvState{};
  state.settings.holding_area = holding;
  return state;
}

std::string header(char tag) { return std::string(58, tag); }
const std::string kMarker(2, '\0');

std::string captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(MergePackets, AppendsMessagesAndDropsTheOldHeader) {
  struct Case {
    const char* what;
    std::string old_packet;
    std::string new_packet;
    std::string want;
  };
  const Case cases[] = {
      {"messages both", header('a') + "M1" + kMarker, header('b') + "N1" + kMarker, header('b') + "N1M1" + kMarker},
      {"new without messages", header('a') + "M1xyz" + kMarker, header('b') + kMarker,
       header('b') + "M1xyz" + kMarker},
      {"old without messages", header('a') + kMarker, header('b') + "N1" + kMarker, header('b') + "N1" + kMarker},
      {"old cut short", header('a') + "M1", header('b') + kMarker, header('b') + "M1" + kMarker},
      {"old shorter than a header", "abc", header('b') + kMarker, header('b') + kMarker},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put_file(dir.path + "00640001.HUT", c.old_packet);
    put_file(dir.path + "00640001.OUT", c.new_packet);
    EXPECT_TRUE(merge_packets(state_in(dir.path), dir.path + "00640001.HUT", dir.path + "00640001.OUT")) << c.what;
    EXPECT_EQ(file_bytes(dir.path + "00640001.OUT"), c.want) << c.what;
    EXPECT_FALSE(fs::exists(dir.path + "00640001.HUT")) << c.what;
  }
}

TEST(MergePackets, FailedWriteKeepsBothPackets) {
  ScratchDir dir;
  std::string old_packet = header('a') + std::string(100000, 'm') + kMarker;
  std::string new_packet = header('b') + "N1" + kMarker;
  put_file(dir.path + "00640001.HUT", old_packet);
  put_file(dir.path + "00640001.OUT", new_packet);
  // Writes past 4096 bytes fail (EFBIG), as a full disk would stop them part-way.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string err;
  testing::internal::CaptureStderr();
  bool merged = merge_packets(state_in(dir.path), dir.path + "00640001.HUT", dir.path + "00640001.OUT");
  err = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(merged);
  EXPECT_EQ(file_bytes(dir.path + "00640001.OUT"), new_packet);
  EXPECT_EQ(file_bytes(dir.path + "00640001.HUT"), old_packet);
  EXPECT_EQ(err, "Can't merge '" + dir.path + "00640001.HUT' into '" + dir.path + "00640001.OUT': File too large\n");
}

TEST(MergeAttachLists, AppendsLinesOrReportsTheCollision) {
  ScratchDir dir;
  put_file(dir.path + "00640001.HLO", "c:\\b.zip\n#x\0y\n"s);
  put_file(dir.path + "00640001.FLO", "c:\\a.zip\n");
  std::string out = captured([&] { EXPECT_TRUE(merge_attach_lists(state_in(dir.path), dir.path + "00640001.HLO", dir.path + "00640001.FLO")); });
  EXPECT_EQ(out, "adding " + dir.path + "00640001.HLO to " + dir.path + "00640001.FLO\n");
  EXPECT_EQ(file_bytes(dir.path + "00640001.FLO"), "c:\\a.zip\nc:\\b.zip\n#x\0y\n"s);
  EXPECT_FALSE(fs::exists(dir.path + "00640001.HLO"));

  // Last lines without a line feed: the two lists' lines never run together, and the merged
  // list ends with a line feed for the next line added.
  put_file(dir.path + "00640003.HLO", "c:\\b.zip");
  put_file(dir.path + "00640003.FLO", "c:\\a.zip");
  captured([&] { EXPECT_TRUE(merge_attach_lists(state_in(dir.path), dir.path + "00640003.HLO", dir.path + "00640003.FLO")); });
  EXPECT_EQ(file_bytes(dir.path + "00640003.FLO"), "c:\\a.zip\nc:\\b.zip\n");

  fs::create_directory(dir.path + "00640002.FLO");
  put_file(dir.path + "00640002.HLO", "c:\\b.zip\n");
  out = captured([&] { EXPECT_FALSE(merge_attach_lists(state_in(dir.path), dir.path + "00640002.HLO", dir.path + "00640002.FLO")); });
  EXPECT_EQ(out, "\rName collision cannot be avoided '" + dir.path + "00640002.HLO' -=> '" + dir.path +
                     "00640002.FLO'\n");
  EXPECT_EQ(file_bytes(dir.path + "00640002.HLO"), "c:\\b.zip\n");
}

// The flavour change as the directory would be searched again after every batch.
void change_flavour_by_search(const std::string& holding, const std::string& pattern, ChangeTarget flavour) {
  std::set<std::string> set_aside;
  for (;;) {
    std::vector<std::string> batch;
    for (const std::string& name : dos::find_files(holding + pattern)) {
      if (set_aside.count(name) == 0 && batch.size() < 256) batch.push_back(name);
    }
    bool progress = false;
    for (const std::string& name : batch) {
      std::string renamed;
      progress |= change_file_flavour(state_in(holding), name, flavour, false, &renamed);
    }
    if (batch.size() < 256) return;
    if (!progress) set_aside.insert(batch.begin(), batch.end());
  }
}

// A holding area where names fail, collide, are passed over and match again after renaming.
void fill_mixed(const std::string& dir) {
  for (int i = 0; i < 700; ++i) {
    char base[16];
    std::snprintf(base, sizeof base, "%04x%04x", 100 + i % 7, i);
    std::string b = dir + base;
    switch (i % 9) {
      case 0:
        put_file(b + ".NOT", header('n') + "M" + std::to_string(i) + kMarker);
        put_file(b + ".OUT", header('o') + kMarker);
        break;
      case 1:
        put_file(b + ".NFO", "a" + std::to_string(i) + "\n");
        put_file(b + ".FLO", "f\n");
        break;
      case 2:
        put_file(b + ".NCT", header('c') + kMarker);
        fs::create_directory(b + ".CUT");  // the merge cannot open it: the file stays
        break;
      case 3:
        put_file(b + ".NXX", "passed over");
        break;
      case 4:
        put_file(b + ".NNT", "matches again as NUT");
        break;
      default:
        put_file(b + ".NDO", "d\n");
    }
  }
}

TEST(ChangeFlavour, SameAsSearchingAgainAfterEveryBatch) {
  ScratchDir fast;
  ScratchDir slow;
  fill_mixed(fast.path);
  fill_mixed(slow.path);
  std::string fast_out;
  std::string slow_out;
  testing::internal::CaptureStderr();
  fast_out = captured([&] { change_flavour(state_in(fast.path), "*.N*", ChangeTarget::restore, false); });
  std::string fast_err = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  slow_out = captured([&] { change_flavour_by_search(slow.path, "*.N*", ChangeTarget::restore); });
  std::string slow_err = testing::internal::GetCapturedStderr();
  auto same = [&](std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "HOLD/");
    return text;
  };
  EXPECT_TRUE(same(fast_out, fast.path) == same(slow_out, slow.path));
  EXPECT_EQ(same(fast_err, fast.path), same(slow_err, slow.path));
  EXPECT_NE(same(fast_out, fast.path).find("adding HOLD/"), std::string::npos);
  EXPECT_EQ(directory_contents(fast.path), directory_contents(slow.path));
  EXPECT_TRUE(fs::exists(fast.path + "00680004.UUT"));  // NNT became NUT, then UUT
}

TEST(ChangeFlavour, EndsWhenAWholeBatchIsStuck) {
  ScratchDir dir;
  for (int i = 0; i < 300; ++i) {
    char base[16];
    std::snprintf(base, sizeof base, "%04x%04x", 100, i);
    put_file(dir.path + base + ".NCT", header('c') + kMarker);
    fs::create_directory(dir.path + base + ".CUT");
  }
  put_file(dir.path + "0065ffff.NOT", header('n') + kMarker);
  testing::internal::CaptureStderr();
  std::string out = captured([&] { change_flavour(state_in(dir.path), "*.N*", ChangeTarget::restore, true); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "\r\nNormalizing ...\r\n\rNormalizing completed\r\n");
  EXPECT_NE(err.find("0064012b.NCT"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path + "0065ffff.OUT"));
  EXPECT_TRUE(fs::exists(dir.path + "00640000.NCT"));
}

}  // namespace

}  // namespace zarv
