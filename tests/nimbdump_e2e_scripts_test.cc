// NIMBdump for scripts: the status 3 of a node that is not listed, the zone of -a checked, the
// JSON addresses with the own zone, empty member lists, busy flags of stopped programs, an
// outbound that Zarv cannot make, and the one rule that tells a directory's kind.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/nimbdump_e2e.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace {

using Json = nlohmann::json;
using nimbdump_e2e::dump;

Json parsed(const e2e::RunResult& r) {
  Json j = Json::parse(r.out, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << r.out;
  return j;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A list of zone 1 (its country entry, a host, a node) in "zone1", and the same list without
// its zone entry in "nozone".
struct Lists {
  scratch::Dir dir;
  Lists() {
    const std::vector<encode::NodeRecord> zone1 = {{-2, 1, 0, 0, "Zone", "", "", 0, 0},
                                                   {0, 100, 0, 2400, "Host", "1-555-0100", "Town", 0, 0},
                                                   {2, 100, 0, 2400, "Node", "1-555-0102", "Town", 0, 0}};
    const std::vector<encode::NodeRecord> nozone(zone1.begin() + 1, zone1.end());
    for (const auto& [name, records] : {std::pair{"zone1", zone1}, std::pair{"nozone", nozone}}) {
      scratch::make_dir(dir / name);
      scratch::write_file(dir / (std::string(name) + "/NODELIST.SYS"), encode::record_file(5, records));
      scratch::write_file(dir / (std::string(name) + "/NODELIST.IDX"), encode::index_file(5, records));
    }
  }
};

TEST(NimbdumpScripts, ANodeNotListedEndsWithStatus3AndItsZoneIsChecked) {
  Lists lists;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;  // in the output, or on standard error for status 2
  };
  const Case cases[] = {
      {{"-a100/2", "zone1/NODELIST.SYS"}, 0, "  100/2: NODELIST.IDX entry 3 at offset 12"},
      {{"-a100/9", "zone1/NODELIST.SYS"}, 3, "  100/9: not in NODELIST.IDX\n"},
      {{"-a1:100/2", "zone1/NODELIST.IDX"}, 0, "  1:100/2: NODELIST.IDX entry 3 at offset 12"},
      {{"-a2:100/2", "zone1/NODELIST.SYS"}, 3, "  2:100/2: not in NODELIST.IDX, a list of zone 1 only\n"},
      {{"-a1:100/2", "nozone/NODELIST.SYS"}, 2,
       "NIMBdump: -a1:100/2: NODELIST.IDX has no zone entry: the zone of 1:100/2 cannot be checked; give -a100/2\n"},
      {{"-a100/2", "nozone/NODELIST.SYS"}, 0, "  100/2: NODELIST.IDX entry 2 at offset 8"},
      // The directory of a list: the node looked up in its compiled list.
      {{"-a100/9", "zone1"}, 3, "  100/9: not in NODELIST.IDX\n"},
      // A file with a problem weighs more than a node not listed.
      {{"-a100/9", "zone1/NODELIST.SYS", "missing.pkt"}, 1, "  100/9: not in NODELIST.IDX\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    e2e::RunResult r = dump(lists.dir.path, c.args);
    EXPECT_EQ(r.status, c.status) << shown << "\n" << r.out << r.err;
    EXPECT_TRUE(has(c.status == 2 ? r.err : r.out, c.says)) << shown << "\n" << r.out << r.err;
    std::vector<std::string> json_args = c.args;
    json_args.insert(json_args.begin(), "--json");
    e2e::RunResult j = dump(lists.dir.path, json_args);
    EXPECT_EQ(j.status, c.status) << shown;
    EXPECT_EQ(parsed(j)["status"], c.status) << shown;
  }
  // A point is no node of the list.
  e2e::RunResult r = dump(lists.dir.path, {"-a100/2.1", "zone1/NODELIST.SYS"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(has(r.err, "-a needs a node's address")) << r.err;
}

// A holding area read with the node settings file: its nodes carry the own zone; an archive
// the mailer has sent and truncated lists no members; a busy flag names who holds it, and one
// whose process no longer runs is shown as left by a stopped run.
TEST(NimbdumpScripts, HoldingAreaAddressesArchivesAndBusyFlags) {
  scratch::Dir dir;
  scratch::make_dir(dir / "outb");
  scratch::write_file(dir / "node.cfg", "zone 1\n");
  scratch::write_file(dir / "outb/00640002.OUT", encode::packet(encode::filler_header('p')));
  scratch::write_file(dir / "outb/00000004.MO1", "");
  scratch::write_file(dir / "outb/00640004.HLO", "#" + dir / "outb/00000004.MO1\n");
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  scratch::write_file(dir / "outb/00640002.bsy", std::to_string(gone) + " Zarv\n");
  scratch::write_file(dir / "outb/00640003.bsy", std::to_string(getpid()) + " Zarv\n");
  scratch::write_file(dir / "outb/00640003.OUT", encode::packet(encode::filler_header('q')));

  e2e::RunResult r = dump(dir.path, {"--json", "-snode.cfg", "outb"});
  const Json h = parsed(r)["files"][0];
  ASSERT_EQ(h["kind"], "holding_area") << r.out;
  ASSERT_EQ(h["nodes"].size(), 3u) << r.out;
  EXPECT_EQ(h["nodes"][0]["address"], "1:100/2");
  EXPECT_EQ(h["nodes"][0]["busy_flag_left_by_stopped_program"], true);
  EXPECT_EQ(h["nodes"][1]["address"], "1:100/3");
  EXPECT_EQ(h["nodes"][1]["busy_flag_left_by_stopped_program"], false);
  EXPECT_EQ(h["nodes"][2]["address"], "1:100/4");
  ASSERT_EQ(h["archives"].size(), 1u);
  EXPECT_EQ(h["archives"][0]["members"], Json::array());
  bool seen_gone = false;
  for (const Json& file : h["nodes"][0]["files"]) {
    if (file["what"] != "busy flag") continue;
    seen_gone = true;
    EXPECT_EQ(file["holder"], (Json{{"pid", gone}, {"zarv", true}, {"running", false}}));
  }
  EXPECT_TRUE(seen_gone) << r.out;

  r = dump(dir.path, {"outb", "outb/00640002.bsy", "outb/00640003.bsy"});
  EXPECT_TRUE(has(r.out, "  node 100/2 (00640002): normal; busy flag left by a stopped program\n")) << r.out;
  EXPECT_TRUE(has(r.out, "00640002.bsy: busy flag: left by a stopped run of Zarv (process " + std::to_string(gone) +
                             " no longer runs): the mailer leaves the node alone until the next Zarv run removes it\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "  node 100/3 (00640003): normal; busy\n")) << r.out;
  EXPECT_TRUE(has(r.out, "  node 100/3: Zarv (process " + std::to_string(getpid()) + ") works on this node;")) << r.out;

  // The archive file itself: an empty member list too.
  r = dump(dir.path, {"--json", "outb/00000004.MO1"});
  EXPECT_EQ(parsed(r)["files"][0]["members"], Json::array()) << r.out;
}

// One rule tells a directory's kind: a mailer's inbound and a nodelist directory are shown as
// what they are, not as holding areas.
TEST(NimbdumpScripts, EveryDirectoryIsShownAsWhatItIs) {
  scratch::Dir dir;
  scratch::make_dir(dir / "inbound");
  scratch::write_file(dir / "inbound/6a2b0001.pkt", encode::packet(encode::packet_header({100, 1}, {100, 5})));
  scratch::write_file(dir / "inbound/0000fff6.we0", "not an archive");
  scratch::make_dir(dir / "nodelist");
  scratch::write_file(dir / "nodelist/NODELIST.BBS", ",1,Node,Town,Sysop,1-555-0101,2400\n");
  scratch::write_file(dir / "nodelist/NODEDIFF.354", ";A diff\n");
  scratch::make_dir(dir / "outb");
  e2e::RunResult r = dump(dir.path, {"inbound", "nodelist", "outb"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "inbound: inbound: files a mailer received for the tosser, 2 files\n")) << r.out;
  EXPECT_TRUE(has(r.out, "  6a2b0001.pkt: packet, 60 bytes, 0 messages, from 100/1 to 100/5\n")) << r.out;
  EXPECT_TRUE(has(r.out, "  0000fff6.we0: other file, 14 bytes\n")) << r.out;
  EXPECT_TRUE(has(r.out, "nodelist: nodelist directory, 2 files\n  NODEDIFF.354: nodediff of day 354")) << r.out;
  EXPECT_TRUE(has(r.out, "outb: holding area, 0 files, 0 nodes\n")) << r.out;
  r = dump(dir.path, {"--json", "inbound", "nodelist", "outb"});
  const Json j = parsed(r);
  EXPECT_EQ(j["files"][0]["kind"], "inbound");
  EXPECT_EQ(j["files"][1]["kind"], "nodelist_directory");
  EXPECT_EQ(j["files"][2]["kind"], "holding_area");
}

// A message for another zone whose outbound is not there, and which the user running it
// could not make beside the holding area, is said to be undeliverable that way.
TEST(NimbdumpScripts, AnOutboundZarvCannotMakeIsNamed) {
  scratch::Dir dir;
  for (const char* d : {"net", "outb"}) scratch::make_dir(dir / d);
  scratch::write_file(dir / "NODE.PRM", encode::parameter_file({{100, 5}}));
  scratch::write_file(dir / "node.cfg", "zone 1\n");
  encode::Message m;
  m.orig = {100, 5};
  m.dest = {5020, 999};
  m.attributes = encode::kLocal;
  m.text = "\x01INTL 2:5020/999 1:100/5\rHello.\r";
  scratch::write_file(dir / "net/1.MSG", encode::stored_message(m));
  chmod(dir.path.c_str(), 0755);
  const std::vector<std::string> args = {"-iNODE.PRM", "-snode.cfg", "outb", "net"};
  e2e::RunOptions options;
  options.cwd = dir.path;
  options.unprivileged = true;
  e2e::RunResult r = e2e::run("NIMBdump", args, options);
  if (geteuid() != 0 && access(dir.path.c_str(), W_OK) == 0) GTEST_SKIP() << "the directory is writable for this user";
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "    1.MSG: undeliverable this way: Zarv would pack it for 2:5020/999 into the outbound of zone "
                         "2, but outb.002/ does not exist, and this user cannot make it in ./ (Permission denied)"))
      << r.out;
  // Where the user may make it, the plan stands.
  chmod(dir.path.c_str(), 0777);
  r = e2e::run("NIMBdump", args, options);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "    1.MSG: packed for 2:5020/999 into the normal packet 139c03e7.OUT in the outbound of zone 2"))
      << r.out;
}

}  // namespace
