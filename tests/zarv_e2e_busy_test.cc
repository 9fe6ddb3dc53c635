// Zarv beside a mailer, with busy flags planted as the mailer leaves them: a node whose flag
// exists keeps its files and its messages as they are for the next run, said in one line;
// a flag older than 12 hours is taken as left behind, removed with a line, and the node's
// work goes on. A change that puts one node's packets into another node's files needs both
// flags.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"
#include "tests/zarv_e2e_live.h"

namespace {

using zarv_e2e::num;
using zarv_e2e::shown;

using zarv_live::busy_line;
using zarv_live::count;
using zarv_live::Files;
using zarv_live::flag_name;
using zarv_live::Node;

constexpr long kHour = 60 * 60;

// A packet whose one message names the tag, so that every file's bytes differ.
std::string packet(char tag) {
  return encode::packet(encode::filler_header(tag),
                        {encode::packed_message(encode::message_with_text(std::string("from ") + tag))});
}

TEST(ZarvBusy, PackingLeavesBusyNodesForTheNextRunAndTakesOverStaleFlags) {
  Node n;
  n.message(1, 100, 2, "to 2");
  n.message(2, 100, 3, "to 3, first");
  n.message(3, 100, 4, "to 4");
  n.message(4, 100, 3, "to 3, second");
  n.message(5, 100, 6, "to 6");
  n.plant_flag(100, 3);                          // a session under way
  n.plant_flag(100, 6, 12 * kHour - 60);         // a long session: still busy
  n.plant_flag(100, 4, 12 * kHour + 60, "999");  // left behind by a mailer that stopped
  const std::string before[] = {n.msg(2), n.msg(4), n.msg(5)};
  const long long flag3_changed = n.changed(flag_name(100, 3));
  const long long flag6_changed = n.changed(flag_name(100, 6));

  e2e::RunResult r = n.run("");
  EXPECT_EQ(r.status, 0) << "a busy node is normal operation";
  EXPECT_EQ(r.err, "");
  // Newest destination first: 100/6, 100/4, 100/3, 100/2.
  const std::string out = shown(r);
  EXPECT_EQ(count(out, "is busy"), 2u) << out;
  EXPECT_NE(out.find(busy_line("100/6") + "\rRemoving stale busy flag "), std::string::npos) << out;
  EXPECT_NE(out.find("00640004.bsy\r\n" + num(3) + " ... To:  100/4   \r\n" + busy_line("100/3") + num(1) +
                     " ... To:  100/2   \r\n"),
            std::string::npos)
      << out;

  // The busy nodes' messages are untouched and no packet of theirs was made; their flags
  // are as the mailer left them.
  EXPECT_EQ(n.msg(2), before[0]);
  EXPECT_EQ(n.msg(4), before[1]);
  EXPECT_EQ(n.msg(5), before[2]);
  EXPECT_EQ(n.files(), (Files{"00640002.OUT", "00640003.bsy", "00640004.OUT", "00640006.bsy"}));
  EXPECT_EQ(n.get(flag_name(100, 3)), "4242\n");
  EXPECT_EQ(n.changed(flag_name(100, 3)), flag3_changed);
  EXPECT_EQ(n.changed(flag_name(100, 6)), flag6_changed);
  EXPECT_EQ(encode::stored_attributes(n.msg(1)) & encode::kSent, encode::kSent);
  EXPECT_EQ(encode::stored_attributes(n.msg(3)) & encode::kSent, encode::kSent);

  // Once the mailer is done, the next run packs them.
  unlink(n.out_path(flag_name(100, 3)).c_str());
  unlink(n.out_path(flag_name(100, 6)).c_str());
  r = n.run("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.out, "busy"), 0u);
  EXPECT_EQ(n.files(), (Files{"00640002.OUT", "00640003.OUT", "00640004.OUT", "00640006.OUT"}));
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(encode::stored_attributes(n.msg(k)) & encode::kSent, encode::kSent) << k;
  const std::string body = encode::packet_body(n.get("00640003.OUT"));
  EXPECT_NE(body.find("to 3, first"), std::string::npos);
  EXPECT_NE(body.find("to 3, second"), std::string::npos);
}

// Every route command, with node 100/3 (or the node named) busy: its files keep their names
// and bytes, the command goes on with the other nodes, and one line says so.
TEST(ZarvBusy, EveryRouteCommandPassesOverABusyNode) {
  struct Case {
    std::string route;
    std::map<std::string, char> before;  // files and the tag of their bytes
    Files after;
    std::string busy = "100/3";
    std::vector<std::string> extra = {};
    int archiver_calls = 0;
  };
  const Case cases[] = {
      {"leave 100/all\n",
       {{"00640002.OUT", 'a'}, {"00640002.FLO", 'b'}, {"00640003.OUT", 'c'}, {"00640003.FLO", 'd'}},
       {"00640002.NFO", "00640002.NOT", "00640003.FLO", "00640003.OUT"}},
      {"send 100/all\n", {{"00640002.NOT", 'a'}, {"00640003.NOT", 'b'}}, {"00640002.OUT", "00640003.NOT"}},
      {"docrash\n", {{"00640002.NCT", 'a'}, {"00640003.NCT", 'b'}}, {"00640002.CUT", "00640003.NCT"}},
      {"normcrash 100/all\n", {{"00640002.OUT", 'a'}, {"00640003.OUT", 'b'}}, {"00640002.CUT", "00640003.OUT"}},
      {"normhold 100/all\n", {{"00640002.OUT", 'a'}, {"00640003.OUT", 'b'}}, {"00640002.HUT", "00640003.OUT"}},
      {"direct 100/all\n", {{"00640002.FLO", 'a'}, {"00640003.FLO", 'b'}}, {"00640002.DLO", "00640003.FLO"}},
      {"unhold 100/all\n",
       {{"00640002.HUT", 'a'}, {"00640002.OUT", 'b'}, {"00640003.HUT", 'c'}, {"00640003.OUT", 'd'}},
       {"00640002.OUT", "00640003.HUT", "00640003.OUT"}},
      {"uncrash 100/all\n", {{"00640002.CUT", 'a'}, {"00640003.CUT", 'b'}}, {"00640002.OUT", "00640003.CUT"}},
      {"poll 100/2 100/3\n", {}, {"00640002.OUT"}},
      {"", {{"00640002.NOT", 'a'}, {"00640003.NOT", 'b'}}, {"00640002.OUT", "00640003.NOT"}, "100/3", {"-z"}},
      // Routing puts a node's packet into its host's: the node's flag and the host's.
      {"route\n", {{"00640002.OUT", 'a'}, {"00640003.OUT", 'b'}}, {"00640000.OUT", "00640003.OUT"}},
      {"route\n", {{"00640002.OUT", 'a'}, {"00640003.OUT", 'b'}}, {"00640002.OUT", "00640003.OUT"}, "100/0"},
      // An archive takes the nodes' packets into the target's archive and attach list.
      {"arcto 100/1 100/2 100/3\n",
       {{"00640002.OUT", 'a'}, {"00640003.OUT", 'b'}},
       {"00000004.MO1", "00640001.DLO", "00640003.OUT"},
       "100/3",
       {},
       1},
      {"arcto 100/3 100/2\n", {{"00640002.OUT", 'a'}, {"00640003.OUT", 'b'}}, {"00640002.OUT", "00640003.OUT"}},
      {"onehold 100/all\n",
       {{"00640002.OUT", 'a'}, {"00640003.OUT", 'b'}},
       {"00000003.MO1", "00640002.HLO", "00640003.OUT"},
       "100/3",
       {},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route + (c.extra.empty() ? "" : c.extra[0]) + " with " + c.busy + " busy");
    Node n;
    for (const auto& [name, tag] : c.before) n.put(name, packet(tag));
    const int busy_net = std::stoi(c.busy.substr(0, c.busy.find('/')));
    const int busy_node = std::stoi(c.busy.substr(c.busy.find('/') + 1));
    n.plant_flag(busy_net, busy_node);
    const std::string flag = flag_name(busy_net, busy_node);
    e2e::RunResult r = n.run(c.route, c.extra);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count(r.out, "is busy"), 1u) << r.out;
    EXPECT_NE(r.out.find(busy_line(c.busy)), std::string::npos) << r.out;
    Files want = c.after;
    want.push_back(flag);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(n.files(), want);
    // The busy node's files are as they were.
    const std::string stem = flag.substr(0, 8);
    for (const auto& [name, tag] : c.before) {
      if (name.substr(0, 8) == stem) {
        EXPECT_EQ(n.get(name), packet(tag)) << name;
      }
    }
    EXPECT_EQ(n.get(flag), "4242\n");
    EXPECT_EQ(n.archiver_calls(), c.archiver_calls);
    EXPECT_EQ(scratch::list_dir(n.dir / "work"), Files{}) << "no bundle packet is left behind";
  }
}

// A flag that cannot be made (a holding area the run may not write) leaves the node alone
// like a busy one, and the run ends with status 2.
TEST(ZarvBusy, AFlagThatCannotBeMadeIsAFailureTheRunCarriesOnPast) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a run as another user";
  Node n;
  n.message(1, 100, 2, "to 2");
  const std::string before = n.msg(1);
  chmod((n.dir / "out").c_str(), 0755);
  e2e::RunResult r = n.run("", {}, true);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Can't create busy flag "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("00640002.bsy: Permission denied\n"), std::string::npos) << r.err;
  EXPECT_EQ(n.msg(1), before);
  EXPECT_EQ(n.files(), Files{});
}

}  // namespace
