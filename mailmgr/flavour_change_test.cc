// Flavour changes in batches: the same as searching the holding area again after each batch.
#include "mailmgr/flavour_change.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dosfs.h"
#include "fido/holding_names.h"
#include "tests/support/encoders.h"
#include "tests/support/output.h"
#include "tests/support/scratch.h"

namespace zarv {

using namespace fido;

namespace {

using encode::kEnd;
using scratch::write_file;

// Checks that change_flavour, which keeps its set of matching names up to date in memory, renames,
// merges, passes over and reports exactly as a run that searches the directory again after every
// batch of 256 names. change_flavour_by_search is that run, fill_mixed builds a holding area with
// each kind of name, and the tests compare console output and directory contents of two such
// areas, then check that a full batch that changes nothing does not end the run early.
std::string header(char tag) { return encode::filler_header(tag); }

// A run's state for flavour changes in the holding area (a path ending in "/").
ZarvState& state_in(const std::string& holding) {
  static ZarvState state;
  // Each call resets the one shared state, so a reference from an earlier call sees only the
  // latest holding area.
  state = ZarvState{};
  state.settings.holding_area = holding;
  return state;
}

// The flavour change as the directory would be searched again after every batch.
void change_flavour_by_search(const std::string& holding, const std::string& pattern, ChangeTarget flavour) {
  std::set<std::string> set_aside;
  for (;;) {
    std::vector<std::string> batch;
    for (const std::string& name : dos::find_files(holding + pattern)) {
      // Names set aside after a stuck full batch are skipped; the batch is the first 256 others in
      // search order.
      if (set_aside.count(name) == 0 && batch.size() < 256) batch.push_back(name);
    }
    bool progress = false;
    for (const std::string& name : batch) {
      std::string renamed;
      progress |= change_file_flavour(state_in(holding), name, flavour, Announce::each_file, &renamed);
    }
    // A batch short of 256 means the search found every name left, so the run ends here as
    // change_flavour does.
    if (batch.size() < 256) return;
    if (!progress) set_aside.insert(batch.begin(), batch.end());
  }
}

// A holding area where names fail, collide, are passed over and match again after renaming.
void fill_mixed(const scratch::Dir& dir) {
  for (int i = 0; i < 700; ++i) {
    char base[16];
    // Net is 100 + i % 7 and node is i: for i = 4, 104 is 0x68, giving 00680004.
    std::snprintf(base, sizeof base, "%04x%04x", 100 + i % 7, i);
    std::string b = dir / base;
    // By i % 9: a packet merge, an attach-list merge, a merge blocked by a directory, an extension
    // passed over, a rename the pattern matches again, and plain renames.
    switch (i % 9) {
      case 0:
        write_file(b + ".NOT", header('n') + "M" + std::to_string(i) + kEnd);
        write_file(b + ".OUT", header('o') + kEnd);
        break;
      case 1:
        write_file(b + ".NFO", "a" + std::to_string(i) + "\n");
        write_file(b + ".FLO", "f\n");
        break;
      case 2:
        write_file(b + ".NCT", header('c') + kEnd);
        scratch::make_dir(b + ".CUT");  // the merge cannot open it: the file stays
        break;
      case 3:
        write_file(b + ".NXX", "passed over");
        break;
      case 4:
        write_file(b + ".NNT", "matches again as NUT");
        break;
      default:
        write_file(b + ".NDO", "d\n");
    }
  }
}

TEST(ChangeFlavour, SameAsSearchingAgainAfterEveryBatch) {
  scratch::Dir fast;
  scratch::Dir slow;
  fill_mixed(fast);
  fill_mixed(slow);
  const output::Written fast_shown =
      output::capture(
          [&] { change_flavour(state_in(fast.path + "/"), "*.N*", ChangeTarget::restore, Announce::each_file); });
  const output::Written slow_shown =
      output::capture([&] { change_flavour_by_search(slow.path + "/", "*.N*", ChangeTarget::restore); });
  auto same = [&](std::string text, const scratch::Dir& dir) {
    const std::string holding = dir.path + "/";
    // Each holding path becomes "HOLD/" so that text from two scratch directories can be compared.
    for (std::size_t at; (at = text.find(holding)) != std::string::npos;) text.replace(at, holding.size(), "HOLD/");
    return text;
  };
  EXPECT_TRUE(same(fast_shown.out, fast) == same(slow_shown.out, slow));
  EXPECT_EQ(same(fast_shown.err, fast), same(slow_shown.err, slow));
  EXPECT_NE(same(fast_shown.out, fast).find("adding HOLD/"), std::string::npos);
  EXPECT_EQ(scratch::contents(fast.path), scratch::contents(slow.path));
  EXPECT_TRUE(scratch::file_exists(fast / "00680004.UUT"));  // NNT became NUT, then UUT
}

TEST(ChangeFlavour, EndsWhenAWholeBatchIsStuck) {
  scratch::Dir dir;
  // 300 stuck names: the first 256 form a full batch that changes nothing and are set aside, and
  // the last 44 are tried after them.
  for (int i = 0; i < 300; ++i) {
    char base[16];
    std::snprintf(base, sizeof base, "%04x%04x", 100, i);
    write_file(dir / (base + std::string(".NCT")), header('c') + kEnd);
    scratch::make_dir(dir / (base + std::string(".CUT")));
  }
  // This name sorts after all the 0064 names, so it is renamed only if the run goes past the stuck
  // batch.
  write_file(dir / "0065ffff.NOT", header('n') + kEnd);
  const output::Written shown =
      output::capture(
          [&] { change_flavour(state_in(dir.path + "/"), "*.N*", ChangeTarget::restore, Announce::normalizing); });
  EXPECT_EQ(shown.out, "\r\nNormalizing ...\r\n\rNormalizing completed\r\n");
  // 0x12b is 299, the last stuck name, which shows the names after the first batch were tried.
  EXPECT_NE(shown.err.find("0064012b.NCT"), std::string::npos);
  EXPECT_TRUE(scratch::file_exists(dir / "0065ffff.OUT"));
  EXPECT_TRUE(scratch::file_exists(dir / "00640000.NCT"));
}

}  // namespace

}  // namespace zarv
