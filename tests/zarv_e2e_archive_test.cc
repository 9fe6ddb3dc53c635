// Zarv mail archives end to end: arcto, hold, crash, onehold and onecrash with a recording
// ARCA first on PATH (it adds the files with arc) and the clock held still (libfaketime), so
// that bundle names and the archiver's arguments are known exactly.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/arc_support.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

namespace {

using zarv_e2e::holding_shown;
using zarv_e2e::shown;

using Lines = std::vector<std::string>;
using Held = std::map<std::string, std::string>;

// The clock stands at 10:20:30.00, so the first bundle name is 0A141E00.PKT.
constexpr char kFrozenTime[] = "FAKETIME=2026-12-12 10:20:30";
const char* const kFakeTimeLibraries[] = {
    "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
    "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
    "/usr/lib/faketime/libfaketime.so.1",
};

std::string fake_time_library() {
  for (const char* path : kFakeTimeLibraries) {
    if (scratch::file_exists(path)) return path;
  }
  return "";
}

// A packet for net/node from the node's own address: a header, one message naming the
// node, the end marker.
std::string packet(int net, int node) {
  const encode::Message m = encode::message_with_text("for " + std::to_string(net) + "/" + std::to_string(node));
  return encode::packet(encode::packet_header({100, 5}, {net, node}), {encode::packed_message(m)});
}

std::string hex4(int v) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(v & 0xffff));
  return text;
}

std::string out_name(int net, int node) { return hex4(net) + hex4(node) + ".OUT"; }

// The archive's members and their bytes; none when it is missing.
std::map<std::string, std::string> held(const std::string& archive) {
  if (!scratch::file_exists(archive)) return {};
  return arc_support::members(archive);
}

// A real ARC archive of the members, written at the path.
void make_archive(const std::string& path, const std::map<std::string, std::string>& members) {
  scratch::Dir in;
  e2e::RunOptions there;
  there.cwd = in.path;
  for (const auto& [name, bytes] : members) {
    scratch::write_file(in / name, bytes);
    e2e::RunResult r = e2e::run(arc_support::arc_program(), {"a", path, name}, there);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
}

// A node: parameter file, message path, holding area, a working directory, and an ARCA that
// records its arguments, adds the named files to the archive with arc, removes each once it
// is in, and ends with the status it is given.
struct ArchiveNode {
  scratch::Dir dir;
  int own_net, own_node;
  explicit ArchiveNode(int net = 100, int node = 5, int arca_status = 0) : own_net(net), own_node(node) {
    scratch::make_dir(dir / "msg");
    scratch::make_dir(dir / "hold");
    scratch::make_dir(dir / "work");
    scratch::make_dir(dir / "fake");
    scratch::write_file(dir / "zarv.prm", encode::parameter_file({{net, node}}));
    scratch::write_file(dir / "fake/ARCA", "#!/bin/sh\nprintf '[%s]' \"$@\" >> '" + dir / "arca.log" +
                                               "'\nprintf '\\n' >> '" + dir / "arca.log" + "'\nfor f in $2; do '" +
                                               arc_support::arc_program() +
                                               "' a \"$1\" \"$f\" >/dev/null 2>&1 && rm -f \"$f\"; done\nexit " +
                                               std::to_string(arca_status) + "\n");
    chmod((dir / "fake/ARCA").c_str(), 0755);
  }
  std::string hold(const std::string& name) const { return dir / ("hold/" + name); }
  void put(const std::string& name, const std::string& bytes) const { scratch::write_file(hold(name), bytes); }
  std::string get(const std::string& name) const { return scratch::read_file(hold(name)); }
  void put_packet(int net, int node) const { put(out_name(net, node), packet(net, node)); }
  Lines files() const { return scratch::list_dir(dir / "hold"); }
  Lines work_files() const { return scratch::list_dir(dir / "work"); }
  // The archiver's calls, one line each: "[archive][ NAME NAME][/D]".
  Lines calls() const {
    Lines lines;
    std::string log = scratch::read_file(dir / "arca.log");
    std::size_t start = 0, end;
    while ((end = log.find('\n', start)) != std::string::npos) {
      lines.push_back(log.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  // The archive's path as listed: as on disk.
  std::string archive(const std::string& name) const { return dir / ("hold/" + name); }
  // ARCA is given the archive's copy in the work directory, where it runs.
  std::string call(const std::string& archive_name, const std::string& list) const {
    return "[" + dir / ("hold/.archiving/" + archive_name) + "][" + list + "][/D]";
  }
  std::map<std::string, std::string> members(const std::string& name) const { return held(archive(name)); }
  e2e::RunResult run(const std::string& route, bool unprivileged = false) const {
    scratch::write_file(dir / "route.ctl", route);
    e2e::RunOptions options;
    options.cwd = dir / "work";
    options.path_prefix = {dir / "fake"};
    // The clock library cannot share its state across the change of user: an unprivileged
    // run keeps the real clock.
    if (!unprivileged) options.env = {"LD_PRELOAD=" + fake_time_library(), kFrozenTime, "TZ=UTC"};
    options.unprivileged = unprivileged;
    return e2e::run("Zarv", {"-i" + dir / "zarv.prm", "-m" + dir / "msg", "-h" + dir / "hold", "-c" + dir / "route.ctl"},
                    options);
  }
};

// Console texts of the archives, with the holding path as printed.
struct Texts {
  std::string h;
  std::string to(int net, int node) const {
    return "\r\nArchive is to " + std::to_string(net) + "/" + std::to_string(node) + "\r\n";
  }
  std::string fresh(const std::string& name) const { return "New archive `" + h + name + "'\r\n"; }
  std::string adding(const std::string& name) const { return "Adding bundle to `" + h + name + "'\r\n"; }
  std::string deleting(const std::string& name) const { return "Deleting old truncated `" + h + name + "'\r\n"; }
  std::string new_list(const std::string& name, int net, int node) const {
    return "\rNew FLO file `" + h + name + "' for " + std::to_string(net) + "/" + std::to_string(node) + "\r\n";
  }
};
const std::string kListed = "\rFile already listed for transmission.  \r\n";

class ZarvArchive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The sanitizer runtime must let the clock library be loaded before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);
  }
  void SetUp() override { ASSERT_NE(fake_time_library(), "") << "libfaketime is needed (apt-get install libfaketime)"; }
};

TEST_F(ZarvArchive, ArchiveNamesAreOwnAddressMinusTargetAndTheFirstDigitIsOne) {
  ArchiveNode n(100, 5);
  n.put_packet(100, 1);
  n.put_packet(100, 9);
  e2e::RunResult r = n.run("hold 100/1\narcto 100/9\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(shown(r), t.to(100, 1) + t.fresh("00000004.MO1") + t.new_list("00640001.HLO", 100, 1) + t.to(100, 9) +
                          t.fresh("0000fffc.MO1") + t.new_list("00640009.DLO", 100, 9));
  EXPECT_EQ(n.calls(), (Lines{n.call("00000004.MO1", " 0A141E00.PKT"), n.call("0000fffc.MO1", " 0A141E01.PKT")}));
  EXPECT_EQ(n.members("00000004.MO1"), (Held{{"0A141E00.PKT", packet(100, 1)}}));
  EXPECT_EQ(n.members("0000fffc.MO1"), (Held{{"0A141E01.PKT", packet(100, 9)}}));
  EXPECT_EQ(n.get("00640001.HLO"), "#" + n.archive("00000004.MO1") + "\n");
  EXPECT_EQ(n.get("00640009.DLO"), "#" + n.archive("0000fffc.MO1") + "\n");
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "0000fffc.MO1", "00640001.HLO", "00640009.DLO"}));
  EXPECT_EQ(n.work_files(), Lines{});
}

TEST_F(ZarvArchive, ExistingArchivesAndTruncatedOnes) {
  struct Case {
    Lines empty, full;  // archives there before the run: empty (truncated) and with bytes
    std::string text;   // between "Archive is to" and the attach-list line
    std::string used;
    Lines after;        // archives after the run
  };
  const std::vector<Case> cases = {
      {{"00000004.MO1"}, {}, "deleting:00000004.MO1", "00000004.MO2", {"00000004.MO2"}},
      {{"00000004.MO9"}, {}, "deleting:00000004.MO9", "00000004.MO0", {"00000004.MO0"}},
      {{"00000004.MO3"}, {"00000004.MO4"}, "deleting:00000004.MO3", "00000004.MO4", {"00000004.MO4"}},
      {{}, {"00000004.MO0", "00000004.MO5"}, "adding:00000004.MO0", "00000004.MO0", {"00000004.MO0", "00000004.MO5"}},
      {{"00000004.MO7"}, {"00000004.MO2"}, "adding:00000004.MO2", "00000004.MO2", {"00000004.MO2", "00000004.MO7"}},
  };
  for (const Case& c : cases) {
    ArchiveNode n(100, 5);
    n.put_packet(100, 1);
    for (const std::string& name : c.empty) n.put(name, "");
    for (const std::string& name : c.full) make_archive(n.hold(name), {{"OLD.TXT", "old"}});
    e2e::RunResult r = n.run("hold 100/1\n");
    Texts p{holding_shown(r)};
    std::string kind = c.text.substr(0, c.text.find(':')), name = c.text.substr(c.text.find(':') + 1);
    std::string middle = kind == "adding" ? p.adding(name) : p.deleting(name);
    EXPECT_EQ(shown(r), p.to(100, 1) + middle + p.new_list("00640001.HLO", 100, 1)) << c.used;
    EXPECT_EQ(n.calls(), Lines{n.call(c.used, " 0A141E00.PKT")}) << c.used;
    EXPECT_EQ(n.get("00640001.HLO"), "#" + n.archive(c.used) + "\n");
    Lines expected = c.after;
    expected.push_back("00640001.HLO");
    EXPECT_EQ(n.files(), expected) << c.used;
    Held expected_members{{"0A141E00.PKT", packet(100, 1)}};
    if (std::find(c.full.begin(), c.full.end(), c.used) != c.full.end()) expected_members["OLD.TXT"] = "old";
    EXPECT_EQ(n.members(c.used), expected_members) << c.used;
  }
}

TEST_F(ZarvArchive, SevenPacketsGoInTwoCallsToOneArchiveListedOnce) {
  ArchiveNode n(100, 5);
  Held all;
  for (int node = 1; node <= 7; ++node) {
    n.put_packet(100, node);
    all["0A141E0" + std::to_string(node - 1) + ".PKT"] = packet(100, node);
  }
  e2e::RunResult r = n.run("hold 1 2 3 4 5 6 7\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(r.status, 0);
  // The seventh packet is moved out (its name taken in the same hundredth) before the list
  // of six goes to the archiver.
  EXPECT_EQ(n.calls(), (Lines{n.call("00000004.MO1", " 0A141E00.PKT 0A141E01.PKT 0A141E02.PKT 0A141E03.PKT "
                                                        "0A141E04.PKT 0A141E05.PKT"),
                              n.call("00000004.MO1", " 0A141E06.PKT")}));
  EXPECT_EQ(shown(r), t.to(100, 1) + t.fresh("00000004.MO1") + t.new_list("00640001.HLO", 100, 1) + t.to(100, 1) +
                          t.adding("00000004.MO1") + kListed);
  EXPECT_EQ(n.members("00000004.MO1"), all);
  EXPECT_EQ(n.get("00640001.HLO"), "#" + n.archive("00000004.MO1") + "\n");
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00640001.HLO"}));
}

TEST_F(ZarvArchive, BundleNamesTheArchiveHoldsAlreadyAreSkipped) {
  ArchiveNode n(100, 5);
  n.put_packet(100, 1);
  n.put_packet(100, 2);
  // A member of the name the clock gives now, from an earlier day: it is never replaced.
  make_archive(n.hold("00000004.MO1"), {{"0A141E00.PKT", "sent yesterday"}});
  // Bundle packets are made in the holding area: the current directory plays no part.
  scratch::write_file(n.dir / "work/0A141E01.PKT", "left from before");
  e2e::RunResult r = n.run("crash 100/1 100/2\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(n.calls(), Lines{n.call("00000004.MO1", " 0A141E01.PKT 0A141E02.PKT")});
  EXPECT_EQ(n.members("00000004.MO1"), (Held{{"0A141E00.PKT", "sent yesterday"},
                                              {"0A141E01.PKT", packet(100, 1)},
                                              {"0A141E02.PKT", packet(100, 2)}}));
  EXPECT_EQ(n.work_files(), Lines{"0A141E01.PKT"});
  EXPECT_EQ(scratch::read_file(n.dir / "work/0A141E01.PKT"), "left from before");
  EXPECT_EQ(n.get("00640001.CLO"), "#" + n.archive("00000004.MO1") + "\n");
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00640001.CLO"}));
}

TEST_F(ZarvArchive, NormalAttachListMovesIntoTheFlavouredListBeforeTheArchiveLine) {
  ArchiveNode n(100, 5);
  n.put_packet(100, 1);
  n.put("00640001.FLO", "/files/a.zip\n^/files/b.txt");  // its last line has no line feed
  n.put("00640001.HLO", "/files/held.zip\n");
  e2e::RunResult r = n.run("hold 100/1\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(shown(r), t.to(100, 1) + t.fresh("00000004.MO1"));
  EXPECT_EQ(n.get("00640001.HLO"),
            "/files/held.zip\n/files/a.zip\n^/files/b.txt\n#" + n.archive("00000004.MO1") + "\n");
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00640001.HLO"}));

  // A new list gets the normal list's lines too, and is not "new" any more.
  ArchiveNode m(100, 5);
  m.put_packet(100, 1);
  m.put("00640001.FLO", "/files/a.zip\n");
  r = m.run("crash 100/1\n");
  Texts u{holding_shown(r)};
  EXPECT_EQ(shown(r), u.to(100, 1) + u.fresh("00000004.MO1") + u.new_list("00640001.CLO", 100, 1));
  EXPECT_EQ(m.get("00640001.CLO"), "/files/a.zip\n#" + m.archive("00000004.MO1") + "\n");
  EXPECT_EQ(m.files(), (Lines{"00000004.MO1", "00640001.CLO"}));
}

TEST_F(ZarvArchive, AnArchiveListedAlreadyIsNotListedAgain) {
  ArchiveNode n(100, 5);
  n.put_packet(100, 1);
  make_archive(n.hold("00000004.MO1"), {{"OLD.TXT", "old"}});
  std::string upper = n.archive("00000004.MO1");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string list = "/files/a.zip\n#" + upper + " trailing words\n";
  n.put("00640001.DLO", list);
  e2e::RunResult r = n.run("arcto 100/1\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(shown(r), t.to(100, 1) + t.adding("00000004.MO1") + kListed);
  EXPECT_EQ(n.get("00640001.DLO"), list);
  EXPECT_EQ(n.members("00000004.MO1"), (Held{{"OLD.TXT", "old"}, {"0A141E00.PKT", packet(100, 1)}}));
}

TEST_F(ZarvArchive, AnEmptyBundleRunsNoArchiverAndTouchesNoList) {
  ArchiveNode n(100, 5);
  n.put_packet(100, 2);
  n.put("00640002.FLO", "/files/a.zip\n");  // 100/2 is not named
  n.put_packet(200, 2);
  n.put("00c80002.FLO", "/files/a.zip\n");  // 200/2 has files attached, and another net and node
  e2e::RunResult r = n.run("hold 100/1\nhold 100/1 300/3 fred 200/2\n");
  EXPECT_EQ(shown(r), "");
  EXPECT_FALSE(scratch::file_exists(n.dir / "arca.log"));
  EXPECT_EQ(n.files(), (Lines{"00640002.FLO", "00640002.OUT", "00c80002.FLO", "00c80002.OUT"}));
}

TEST_F(ZarvArchive, ContinuationLinesKeepTheTarget) {
  ArchiveNode n(100, 5);
  for (int node : {1, 2, 3}) n.put_packet(100, node);
  n.put_packet(200, 7);
  e2e::RunResult r = n.run("hold 100/1\n  100/2 100/3\nsched B\nhold 200/7\nsched\n  200/7\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(shown(r), t.to(100, 1) + t.fresh("00000004.MO1") + t.new_list("00640001.HLO", 100, 1) + t.to(100, 1) +
                          t.adding("00000004.MO1") + kListed + t.to(100, 1) + t.adding("00000004.MO1") + kListed);
  // The ARCA of this test has removed the first bundle packet when the second line is carried
  // out; its name is not made again, as the archive holds a packet of that name.
  EXPECT_EQ(n.calls(), (Lines{n.call("00000004.MO1", " 0A141E00.PKT"),
                              n.call("00000004.MO1", " 0A141E01.PKT 0A141E02.PKT"),
                              n.call("00000004.MO1", " 0A141E03.PKT")}));
  EXPECT_EQ(n.members("00000004.MO1"), (Held{{"0A141E00.PKT", packet(100, 1)},
                                              {"0A141E01.PKT", packet(100, 2)},
                                              {"0A141E02.PKT", packet(100, 3)},
                                              {"0A141E03.PKT", packet(200, 7)}}));
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00640001.HLO"}));
}

TEST_F(ZarvArchive, AWidenedEntryLeavesItsNodePartToTheNextEntry) {
  ArchiveNode n(100, 5);
  for (int node : {1, 2}) n.put_packet(100, node);
  for (int node : {1, 2}) n.put_packet(200, node);
  // "ournet" is widened to every node of the own net; "200/" keeps that node part.
  e2e::RunResult r = n.run("hold 100/1 ournet 200/\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(n.members("00000004.MO1"), (Held{{"0A141E00.PKT", packet(100, 1)},
                                              {"0A141E01.PKT", packet(100, 2)},
                                              {"0A141E02.PKT", packet(200, 1)},
                                              {"0A141E03.PKT", packet(200, 2)}}));
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00640001.HLO"}));
}

TEST_F(ZarvArchive, AllOthersAndOurnetAreNoTarget) {
  ArchiveNode n(100, 5);
  n.put_packet(100, 1);
  n.put_packet(200, 2);
  e2e::RunResult r = n.run("hold all 200/2\ncrash others 100/1\narcto 100/all\nhold 200/others\nhold ournet\n");
  const std::string err = "ERR: can't use `ALL' or `OTHERS' in POLL , line ";
  EXPECT_EQ(shown(r), err + "1\r\n" + err + "2\r\n" + err + "3\r\n" + err + "4\r\n" + err + "5\r\n");
  EXPECT_FALSE(scratch::file_exists(n.dir / "arca.log"));
  EXPECT_EQ(n.files(), (Lines{"00640001.OUT", "00c80002.OUT"}));

  // The rest of such a line does nothing, and the next line's first entry is the target.
  r = n.run("hold all 200/2\n  100/1 200/2\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(shown(r), err + "1\r\n" + t.to(100, 1) + t.fresh("00000004.MO1") + t.new_list("00640001.HLO", 100, 1));
  EXPECT_EQ(n.calls(), Lines{n.call("00000004.MO1", " 0A141E00.PKT 0A141E01.PKT")});
}

TEST_F(ZarvArchive, NodesWithNormalAttachListsStayUnlessOfTheTargetsNetOrNode) {
  ArchiveNode n(100, 5);
  struct Packet {
    int net, node;
    bool attach;
    bool bundled;
  };
  const std::vector<Packet> packets = {
      {100, 1, true, true},    // the target itself
      {100, 3, true, true},    // the target's net
      {200, 1, true, true},    // the target's node number
      {200, 2, true, false},   // neither: left alone
      {300, 4, false, true},   // no attach list
      {300, 5, true, false},   // selected by "300/all": the net differs
      {400, 6, true, false},   // selected by "all" on the next line: markers never equal
      {400, 7, false, true},
  };
  for (const Packet& p : packets) {
    n.put_packet(p.net, p.node);
    if (p.attach) n.put(hex4(p.net) + hex4(p.node) + ".FLO", "/files/x\n");
  }
  e2e::RunResult r = n.run("hold 100/1 3 200/1 200/2 300/4 300/all\n  all\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(n.calls(), (Lines{n.call("00000004.MO1", " 0A141E00.PKT 0A141E01.PKT 0A141E02.PKT 0A141E03.PKT"),
                              n.call("00000004.MO1", " 0A141E04.PKT")}));
  EXPECT_EQ(n.members("00000004.MO1"), (Held{{"0A141E00.PKT", packet(100, 1)},
                                              {"0A141E01.PKT", packet(100, 3)},
                                              {"0A141E02.PKT", packet(200, 1)},
                                              {"0A141E03.PKT", packet(300, 4)},
                                              {"0A141E04.PKT", packet(400, 7)}}));
  for (const Packet& p : packets) {
    EXPECT_EQ(scratch::file_exists(n.hold(out_name(p.net, p.node))), !p.bundled) << p.net << "/" << p.node;
  }
  // The target's normal attach list moved into its hold list.
  EXPECT_FALSE(scratch::file_exists(n.hold("00640001.FLO")));
  EXPECT_EQ(n.get("00640001.HLO"), "/files/x\n#" + n.archive("00000004.MO1") + "\n");
}

TEST_F(ZarvArchive, OtherNetsLeaveTheOwnNetOutWhateverTheCaseOfItsDigits) {
  // Own net 250 is 00fa; the names on disk have lower-case digits.
  ArchiveNode n(250, 5);
  n.put_packet(250, 1);
  n.put_packet(250, 2);
  n.put_packet(300, 3);
  e2e::RunResult r = n.run("hold 250/1 others\n");
  EXPECT_EQ(n.calls(), Lines{n.call("00000004.MO1", " 0A141E00.PKT 0A141E01.PKT")});
  EXPECT_EQ(n.members("00000004.MO1"), (Held{{"0A141E00.PKT", packet(250, 1)}, {"0A141E01.PKT", packet(300, 3)}}));
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00fa0001.HLO", "00fa0002.OUT"}));
}

TEST_F(ZarvArchive, OneholdAllGivesEveryNodeItsOwnArchive) {
  ArchiveNode n(100, 5);
  n.put_packet(100, 1);
  n.put_packet(200, 2);
  n.put_packet(300, 3);
  n.put("00640001.FLO", "/files/a.zip\n");
  n.put("00c80002.HUT", packet(200, 2));
  e2e::RunResult r = n.run("onehold all\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shown(r), "\rONE      100/1   " + t.to(100, 1) + t.fresh("00000004.MO1") +
                          t.new_list("00640001.HLO", 100, 1) + "\rONE      200/2   " + t.to(200, 2) + t.fresh("ff9c0003.MO1") +
                          t.new_list("00c80002.HLO", 200, 2) + "\rONE      300/3   " + t.to(300, 3) +
                          t.fresh("ff380002.MO1") + t.new_list("012c0003.HLO", 300, 3));
  EXPECT_EQ(n.calls(), (Lines{n.call("00000004.MO1", " 0A141E00.PKT"), n.call("ff9c0003.MO1", " 0A141E01.PKT"),
                              n.call("ff380002.MO1", " 0A141E02.PKT")}));
  EXPECT_EQ(n.members("00000004.MO1"), (Held{{"0A141E00.PKT", packet(100, 1)}}));
  EXPECT_EQ(n.members("ff9c0003.MO1"), (Held{{"0A141E01.PKT", packet(200, 2)}}));
  EXPECT_EQ(n.members("ff380002.MO1"), (Held{{"0A141E02.PKT", packet(300, 3)}}));
  EXPECT_EQ(n.get("00640001.HLO"), "/files/a.zip\n#" + n.archive("00000004.MO1") + "\n");
  EXPECT_EQ(n.get("00c80002.HLO"), "#" + n.archive("ff9c0003.MO1") + "\n");
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00640001.HLO", "00c80002.HLO", "00c80002.HUT", "012c0003.HLO",
                              "ff380002.MO1", "ff9c0003.MO1"}));
}

TEST_F(ZarvArchive, OnecrashOthersLeavesTheOwnNet) {
  ArchiveNode n(100, 5);
  n.put_packet(100, 1);
  n.put_packet(200, 2);
  e2e::RunResult r = n.run("onecrash others\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(shown(r), "\rONE      200/2   " + t.to(200, 2) + t.fresh("ff9c0003.MO1") + t.new_list("00c80002.CLO", 200, 2));
  EXPECT_EQ(n.calls(), Lines{n.call("ff9c0003.MO1", " 0A141E00.PKT")});
  EXPECT_EQ(n.files(), (Lines{"00640001.OUT", "00c80002.CLO", "ff9c0003.MO1"}));
}

TEST_F(ZarvArchive, ArchiverFailureIsReportedAndWhatItDidNotTakeGoesBack) {
  // The archiver took the packet but ended with a failure: the archive holds it and is listed.
  ArchiveNode n(100, 5, 3);
  n.put_packet(100, 1);
  e2e::RunResult r = n.run("hold 100/1\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(shown(r), t.to(100, 1) + t.fresh("00000004.MO1") + "\r\nARCA err#3\r\n" + t.new_list("00640001.HLO", 100, 1));
  EXPECT_EQ(n.get("00640001.HLO"), "#" + n.archive("00000004.MO1") + "\n");

  // An archiver that does not end normally counts as status -1; the packet it did not take
  // goes back as the node's normal packet, and no list names an archive that was not made.
  ArchiveNode k(100, 5);
  scratch::write_file(k.dir / "fake/ARCA", "#!/bin/sh\nkill -9 $$\n");
  k.put_packet(100, 1);
  r = k.run("hold 100/1\n");
  Texts u{holding_shown(r)};
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(shown(r), u.to(100, 1) + u.fresh("00000004.MO1") + "\r\nARCA err#-1\r\n");
  EXPECT_EQ(k.files(), (Lines{"00640001.OUT"}));
  EXPECT_EQ(k.get("00640001.OUT"), packet(100, 1));
  EXPECT_EQ(k.work_files(), Lines{});

  // An archiver that cannot be started at all (not on the PATH, as from cron).
  ArchiveNode m(100, 5);
  unlink((m.dir / "fake/ARCA").c_str());
  m.put_packet(100, 1);
  e2e::RunResult q = m.run("hold 100/1\n");
  EXPECT_EQ(q.status, 2);
  EXPECT_EQ(m.files(), (Lines{"00640001.OUT"}));
  EXPECT_EQ(m.get("00640001.OUT"), packet(100, 1));
  EXPECT_EQ(m.work_files(), Lines{});
}

TEST_F(ZarvArchive, PacketsGoBackWhenTheWorkDirectoryCannotBeMadeAndTheCommandEnds) {
  ArchiveNode n(100, 5);
  n.put_packet(100, 1);
  n.put_packet(200, 2);
  n.put(".archiving", "a file where the work directory goes");
  e2e::RunResult r = n.run("onehold all\nhold 100/1 200/2\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(shown(r), "\rONE      100/1   " + t.to(100, 1) + t.fresh("00000004.MO1") + "\rONE      200/2   " +
                          t.to(200, 2) + t.fresh("ff9c0003.MO1") + t.to(100, 1) + t.fresh("00000004.MO1"));
  std::string refused;
  for (const char* name : {"0A141E00.PKT", "0A141E01.PKT", "0A141E02.PKT"}) {
    refused += "Can't link " + n.hold(".archiving/") + name + ": Not a directory\n";
  }
  EXPECT_EQ(r.err, refused);
  EXPECT_FALSE(scratch::file_exists(n.dir / "arca.log"));
  EXPECT_EQ(n.files(), (Lines{".archiving", "00640001.OUT", "00c80002.OUT"}));
  EXPECT_EQ(n.get("00640001.OUT"), packet(100, 1));
  EXPECT_EQ(n.get("00c80002.OUT"), packet(200, 2));
}

TEST_F(ZarvArchive, AnArchiveThatFailsTheCheckIsNotUsedAndThePacketsGoBack) {
  struct Case {
    const char* what;
    std::string archiver;  // the body of ARCA after it records its call
    std::string why;       // after "not used: "
  };
  const std::vector<Case> cases = {
      {"bytes that are no archive", "printf 'not an archive' > \"$1\"; rm -f $2\n", "not an archive"},
      {"an archive without its old member",
       "rm -f \"$1\"; for f in $2; do arc a \"$1\" \"$f\" >/dev/null 2>&1; rm -f \"$f\"; done\n",
       "member OLD.TXT is missing"},
      {"an archive that did not grow", "rm -f $2\n", "it did not grow"},
  };
  for (const Case& c : cases) {
    ArchiveNode n(100, 5);
    n.put_packet(100, 1);
    n.put_packet(100, 2);
    make_archive(n.hold("00000004.MO1"), {{"OLD.TXT", "old"}});
    const std::string old_archive = n.get("00000004.MO1");
    n.put("00640001.HLO", "#" + n.archive("00000004.MO1") + "\n");
    scratch::write_file(n.dir / "fake/ARCA", "#!/bin/sh\nPATH=/usr/bin:/bin\n" + c.archiver);
    e2e::RunResult r = n.run("hold 100/1 100/2\n");
    Texts t{holding_shown(r)};
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(shown(r), t.to(100, 1) + t.adding("00000004.MO1") + "\r\nArchive `" + n.hold(".archiving/00000004.MO1") +
                            "' not used: " + c.why + "\r\n")
        << c.what;
    EXPECT_EQ(n.get("00000004.MO1"), old_archive) << c.what;
    EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00640001.HLO", "00640001.OUT", "00640002.OUT"})) << c.what;
    EXPECT_EQ(n.get("00640001.OUT"), packet(100, 1)) << c.what;
    EXPECT_EQ(n.get("00640002.OUT"), packet(100, 2)) << c.what;
  }
}

TEST_F(ZarvArchive, ADamagedArchiveIsNotAddedTo) {
  ArchiveNode n(100, 5);
  n.put_packet(100, 1);
  make_archive(n.hold("00000004.MO1"), {{"OLD.TXT", "old"}});
  const std::string cut = n.get("00000004.MO1").substr(0, 20);
  n.put("00000004.MO1", cut);
  e2e::RunResult r = n.run("hold 100/1\n");
  Texts t{holding_shown(r)};
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(shown(r), t.to(100, 1) + t.adding("00000004.MO1") + "\r\nCan't add to `" + n.archive("00000004.MO1") +
                          "': header cut off at offset 0\r\n");
  EXPECT_FALSE(scratch::file_exists(n.dir / "arca.log"));
  EXPECT_EQ(n.get("00000004.MO1"), cut);
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00640001.OUT"}));
}

}  // namespace

// What a run stopped in the middle of an archive left, as the next run finds it: bundle
// packets, their record, the archive and the work directory.
namespace {

// A record of the bundle packets going into the archive (none: still being set aside), which
// was not there before (or was the file it is now, with keep_archive).
std::string record(ArchiveNode& n, const std::string& archive, const std::vector<std::string>& members,
                   bool keep_archive = false) {
  std::string text = "T 100 1 H\n";
  for (const std::string& m : members) text += m + "\n";
  if (!archive.empty()) {
    text += "A " + archive + "\n";
    struct stat st;
    if (keep_archive && stat(n.hold(archive).c_str(), &st) == 0) {
      text += "W " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) +
              "\n";
    } else {
      text += "W - - 0\n";
    }
  }
  return text + "E\n";
}

TEST_F(ZarvArchive, AStoppedRunsBundlePacketsGoBackUnlessTheirArchiveWasPutInPlace) {
  // Set aside before the archive was begun: the record names them without an archive.
  ArchiveNode n(100, 5);
  const std::string p1 = packet(100, 1), p2 = packet(100, 2);
  n.put("0A000000.PKT", p1);
  n.put("0a000001.pkt", p2);
  n.put("0A000000.BND", record(n, "", {"M 0A000000.PKT 100 1 " + std::to_string(p1.size()),
                                       "M 0A000001.PKT 100 2 " + std::to_string(p2.size()),
                                       "M 0A000002.PKT 100 3 60"}));  // named, never made
  n.put("00640002.OUT", p2);
  n.put("00140001.PKT", "another program's file, which no record names");
  e2e::RunResult r = n.run("");
  std::string h = holding_shown(r);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shown(r), "\rPutting back " + h + "0A000000.PKT left by a stopped run\r\n\rPutting back " + h +
                          "0A000001.PKT left by a stopped run\r\n");
  EXPECT_EQ(n.files(), (Lines{"00140001.PKT", "00640001.OUT", "00640002.OUT"}));
  EXPECT_EQ(n.get("00640001.OUT"), p1);
  EXPECT_EQ(n.get("00640002.OUT"), encode::packet(encode::packet_header({100, 5}, {100, 2}),
                                                  {encode::packed_message(encode::message_with_text("for 100/2")),
                                                   encode::packed_message(encode::message_with_text("for 100/2"))}));

  // Stopped while the archiver worked on the copy: the archive is as it was, the copy and
  // the links go, and the bundle packets go back.
  ArchiveNode k(100, 5);
  make_archive(k.hold("00000004.MO1"), {{"OLD.TXT", "old"}});
  const std::string old_archive = k.get("00000004.MO1");
  k.put("0A000000.PKT", p1);
  k.put("0A000000.BND", record(k, "00000004.MO1", {"M 0A000000.PKT 100 1 " + std::to_string(p1.size())}, true));
  scratch::make_dir(k.hold(".archiving"));
  k.put(".archiving/00000004.MO1", old_archive.substr(0, 30));
  k.put(".archiving/0A000000.PKT", p1);
  r = k.run("");
  h = holding_shown(r);
  EXPECT_EQ(shown(r), "\rPutting back " + h + "0A000000.PKT left by a stopped run\r\n");
  EXPECT_EQ(k.files(), (Lines{"00000004.MO1", "00640001.OUT"}));
  EXPECT_EQ(k.get("00000004.MO1"), old_archive);
  EXPECT_EQ(k.get("00640001.OUT"), p1);
}

TEST_F(ZarvArchive, AStoppedRunsArchiveInPlaceIsListedAndItsBundlePacketsGo) {
  const std::string p1 = packet(100, 1), p2 = packet(100, 2);
  const std::string members = "M 0A000000.PKT 100 1 " + std::to_string(p1.size()) + "\nM 0A000001.PKT 100 2 " +
                              std::to_string(p2.size()) + "\nM 0A000002.PKT 100 3 60";
  const std::string held = "K 0A000000.PKT\nK 0A000001.PKT";
  // Stopped after the checked copy was put in place: the archive is listed, and what it
  // holds goes; one bundle packet it does not hold goes back.
  ArchiveNode n(100, 5);
  n.put("0A000000.BND", record(n, "00000004.MO1", {members, held}));
  make_archive(n.hold("00000004.MO1"), {{"0A000000.PKT", p1}, {"0A000001.PKT", p2}});
  n.put("0A000000.PKT", p1);
  n.put("0A000001.PKT", p2);
  n.put("0A000002.PKT", packet(100, 3));
  e2e::RunResult r = n.run("");
  Texts t{holding_shown(r)};
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shown(r), "\rFinishing the archive " + n.archive("00000004.MO1") + " left by a stopped run\r\n" +
                          t.new_list("00640001.HLO", 100, 1) + "\rPutting back " + t.h +
                          "0A000002.PKT left by a stopped run\r\n");
  EXPECT_EQ(n.get("00640001.HLO"), "#" + n.archive("00000004.MO1") + "\n");
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00640001.HLO", "00640003.OUT"}));

  // Stopped after it was listed as well: only the bundle packets go.
  ArchiveNode k(100, 5);
  k.put("0A000000.BND", record(k, "00000004.MO1", {members, held}));
  make_archive(k.hold("00000004.MO1"), {{"0A000000.PKT", p1}, {"0A000001.PKT", p2}});
  k.put("0A000001.PKT", p2);
  k.put("00640001.HLO", "#" + k.archive("00000004.MO1") + "\n");
  r = k.run("");
  EXPECT_EQ(shown(r), "\rFinishing the archive " + k.archive("00000004.MO1") + " left by a stopped run\r\n" + kListed);
  EXPECT_EQ(k.files(), (Lines{"00000004.MO1", "00640001.HLO"}));
  EXPECT_EQ(k.get("00640001.HLO"), "#" + k.archive("00000004.MO1") + "\n");

  // Stopped before the bundle packets went, and the mailer has sent the archive since and
  // truncated it: the packets it held go, and the empty archive is not listed again.
  ArchiveNode m(100, 5);
  m.put("0A000000.BND", record(m, "00000004.MO1", {members, held}));
  m.put("00000004.MO1", "");
  m.put("0A000000.PKT", p1);
  m.put("0A000002.PKT", packet(100, 3));
  r = m.run("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shown(r), "\rFinishing the archive " + m.archive("00000004.MO1") + " left by a stopped run\r\n" +
                          "\rPutting back " + holding_shown(r) + "0A000002.PKT left by a stopped run\r\n");
  EXPECT_EQ(m.files(), (Lines{"00000004.MO1", "00640003.OUT"}));

  // An archive in place that is not the copy the record names the packets of (the record's
  // archive was replaced once more, or the copy never got there): the packets it does not
  // hold go back, whatever the record says.
  ArchiveNode o(100, 5);
  o.put("0A000000.BND", record(o, "00000004.MO1", {members, held}));
  make_archive(o.hold("00000004.MO1"), {{"OLD.TXT", "old"}, {"0A000001.PKT", p2}});
  const std::string other_archive = o.get("00000004.MO1");
  o.put("0A000000.PKT", p1);
  o.put("0A000001.PKT", p2);
  r = o.run("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shown(r), "\rFinishing the archive " + o.archive("00000004.MO1") + " left by a stopped run\r\n" +
                          Texts{holding_shown(r)}.new_list("00640001.HLO", 100, 1) + "\rPutting back " +
                          holding_shown(r) + "0A000000.PKT left by a stopped run\r\n");
  EXPECT_EQ(o.files(), (Lines{"00000004.MO1", "00640001.HLO", "00640001.OUT"}));
  EXPECT_EQ(o.get("00000004.MO1"), other_archive);
  EXPECT_EQ(o.get("00640001.OUT"), p1);
}

}  // namespace

namespace {

TEST(ZarvArchiveWithArca, TheArchiveHoldsExactlyTheBundledPackets) {
  ArchiveNode n(100, 5);
  std::vector<std::string> expected;
  for (int node : {1, 2, 3}) {
    n.put_packet(100, node);
    expected.push_back(packet(100, node));
  }
  n.put_packet(200, 9);  // not named: stays
  // Two calls of the archiver for one archive: the second bundle's names must differ from
  // the first's, or arc would replace those members.
  scratch::write_file(n.dir / "route.ctl", "hold 100/1 100/2\n  100/3\n");
  e2e::RunOptions options;
  options.cwd = n.dir / "work";
  options.path_prefix = {NIMB_BIN_DIR};  // the project's own ARCA, which runs arc
  e2e::RunResult r = e2e::run(
      "Zarv", {"-i" + n.dir / "zarv.prm", "-m" + n.dir / "msg", "-h" + n.dir / "hold", "-c" + n.dir / "route.ctl"},
      options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string archive = n.archive("00000004.MO1");
  EXPECT_NE(r.out.find("Added "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ARCA err#"), std::string::npos) << r.out;

  std::vector<std::string> got;
  for (const auto& [name, bytes] : arc_support::members(archive)) {
    EXPECT_EQ(name.size(), 12u) << name;
    EXPECT_EQ(name.substr(8), ".PKT") << name;
    got.push_back(bytes);
  }
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(n.work_files(), Lines{});
  EXPECT_EQ(n.get("00640001.HLO"), "#" + archive + "\n");
  EXPECT_EQ(n.files(), (Lines{"00000004.MO1", "00640001.HLO", "00c80009.OUT"}));
}

}  // namespace
