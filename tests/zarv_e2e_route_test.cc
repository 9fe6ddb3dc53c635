// Zarv route files end to end: sections, command words, node lists, and what leave, send,
// docrash, the flavour commands, poll and route do to the holding area; option -z.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

namespace {

using zarv_e2e::holding_shown;
using zarv_e2e::shown;

using Files = std::vector<std::string>;

// The node the parameter file names. Net 100 is 0064 in the hex file names that the tests use.
constexpr int kOwnNet = 100;
constexpr int kOwnNode = 5;
constexpr std::size_t kHeaderSize = encode::kPacketHeaderSize;
// The end marker of a packet. The poll test shows that it is the two bytes after the header of an
// empty packet.
const std::string& kMarker = encode::kEnd;
using encode::u16;

std::string message(const std::string& text) { return encode::packed_message(encode::message_with_text(text)); }

// A packet: a header filled with the tag byte, messages with the texts, the end marker.
std::string packet(char tag, const std::vector<std::string>& texts = {}) {
  std::vector<std::string> messages;
  for (const std::string& t : texts) messages.push_back(message(t));
  return encode::packet(encode::filler_header(tag), messages);
}

// A node's directories: the parameter file, an empty message path and the holding area.
struct Node {
  // A scratch directory for each Node, so every test starts with empty msg and hold directories.
  scratch::Dir dir;
  Node() {
    scratch::make_dir(dir / "msg");
    scratch::make_dir(dir / "hold");
    scratch::write_file(dir / "zarv.prm", encode::parameter_file({{kOwnNet, kOwnNode}}));
  }
  std::string hold(const std::string& name) const { return dir / ("hold/" + name); }
  void put(const std::string& name, const std::string& bytes) const { scratch::write_file(hold(name), bytes); }
  std::string get(const std::string& name) const { return scratch::read_file(hold(name)); }
  Files files() const { return scratch::list_dir(dir / "hold"); }
  // Runs Zarv with the route text as control file and the extra options.
  e2e::RunResult run(const std::string& route, const std::vector<std::string>& extra = {},
                     bool unprivileged = false) const {
    // The control file is written again on every run, so a second run of the same Node uses only
    // the route text it is given.
    scratch::write_file(dir / "route.ctl", route);
    std::vector<std::string> args = {"-i" + dir / "zarv.prm", "-m" + dir / "msg", "-h" + dir / "hold",
                                     "-c" + dir / "route.ctl"};
    args.insert(args.end(), extra.begin(), extra.end());
    e2e::RunOptions options;
    options.cwd = dir.path;
    // When unprivileged is set the run has no privileges, so the file modes and the sticky bit of
    // the holding area apply to it.
    options.unprivileged = unprivileged;
    return e2e::run("Zarv", args, options);
  }
};

TEST(ZarvRoute, CommentsAndBlankLinesAreCountedAndAFirstLineNeedsACommand) {
  Node n;
  e2e::RunResult r = n.run("100/1\n; a comment\n\n   \n  ; another\n200/2\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(shown(r), "\r\nCan't figure out line #1\r\n\r\nCan't figure out line #6\r\n");
  // Lines that cannot be read give status 2 and appear on standard output only.
  EXPECT_EQ(r.err, "");
}

TEST(ZarvRoute, MissingRouteFileIsReportedAndTheRunGoesOn) {
  Node n;
  scratch::make_dir(n.dir / "folder.ctl");
  // A missing file, and a directory given where the file belongs.
  for (const char* name : {"none.ctl", "folder.ctl"}) {
    // A missing file and a directory in its place are each reported, and the run ends with status
    // 2.
    e2e::RunResult r = e2e::run("Zarv", {"-i" + n.dir / "zarv.prm", "-m" + n.dir / "msg", "-h" + n.dir / "hold",
                                         "-c" + n.dir / name});
    EXPECT_EQ(r.status, 2);
    std::string out = shown(r);
    const std::string head = "\r\nCan't open route file (";
    // The name is shown with a capital first letter in each part. The directory before it varies,
    // so only the start and end of the output are compared.
    const std::string tail = std::string(name) == "none.ctl" ? "/None.Ctl)\r\n" : "/Folder.Ctl)\r\n";
    ASSERT_GT(out.size(), head.size() + tail.size()) << name;
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  }
}

TEST(ZarvRoute, CommandWordsInEitherCaseAndNodeLists) {
  Node n;
  for (const char* name : {"00640001.NOT", "00c80001.NOT", "00640002.NOT", "00640003.NOT", "012c0009.NOT"}) {
    n.put(name, packet('a'));
  }
  // send 200/1 2: net 200 node 1, then node 2 of the own net (not of net 200).
  e2e::RunResult r = n.run("SEND 100/1\nsend 200/1 2\nsend\t100/3\nsendfred 300/\n");
  EXPECT_EQ(r.status, 0);
  // A bare node number takes the own net, so "2" after 200/1 sends 100/2.
  EXPECT_EQ(shown(r), "\rSEND TO  100/1   \rSEND TO  200/1   \rSEND TO  100/2   ");
  EXPECT_EQ(n.files(), (Files{"00640001.OUT", "00640002.OUT", "00640003.NOT", "00c80001.OUT", "012c0009.NOT"}));
}

TEST(ZarvRoute, SectionsFollowTheScheduleTag) {
  // Lines before any sched line always apply. A "sched" or "schedule" tag starts a section, and a
  // bare "sched" returns to lines that always apply.
  const std::string route =
      "leave 100/1\n"
      "sched a\n"
      "leave 100/2\n"
      "  100/3\n"
      "schedule B\n"
      "leave 100/4\n"
      "100/6\n"
      "sched\n"
      "100/7\n";
  struct Case {
    std::vector<std::string> options;
    Files left;  // nodes whose packets got no-send names
  };
  const Case cases[] = {
      {{"-sA"}, {"1", "2", "3", "7"}},
      {{"-sb"}, {"1", "4", "6", "7"}},
      {{}, {"1", "7"}},
  };
  for (const Case& c : cases) {
    Node n;
    for (int node : {1, 2, 3, 4, 6, 7}) n.put("0064000" + std::to_string(node) + ".OUT", packet('a'));
    e2e::RunResult r = n.run(route, c.options);
    EXPECT_EQ(r.status, 0);
    Files left;
    for (const std::string& f : n.files()) {
      // In a name such as 00640003.NOT, the extension starts at index 9 and the node digit is at
      // index 7.
      if (f.substr(9) == "NOT") left.push_back(f.substr(7, 1));
    }
    EXPECT_EQ(left, c.left) << (c.options.empty() ? "no tag" : c.options[0]);
  }
}

TEST(ZarvRoute, PrescanFileWithEveryLineInTaggedSectionsDoesNothing) {
  Node n;
  n.put("00640001.OUT", packet('a'));
  scratch::write_file(n.dir / "pre.ctl", "sched a\nleave all\nsched A\nleave 100/1\n");
  // Even with -sA matching a section, these prescan lines leave nothing. The file keeps its normal
  // name and nothing is shown.
  e2e::RunResult r = n.run("", {"-p" + n.dir / "pre.ctl", "-sA"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shown(r), "");
  EXPECT_EQ(n.files(), Files{"00640001.OUT"});
}

TEST(ZarvRoute, PrescanRunsBeforeTheControlFile) {
  Node n;
  n.put("00640001.OUT", packet('a'));
  scratch::write_file(n.dir / "pre.ctl", "leave 100/1\n");
  e2e::RunResult r = n.run("send 100/1\n", {"-p" + n.dir / "pre.ctl"});
  EXPECT_EQ(r.status, 0);
  // The prescan's leave runs first and the control file's send then gives the packet back.
  EXPECT_EQ(shown(r), "\rLEAVE    100/1   \rSEND TO  100/1   ");
  EXPECT_EQ(n.files(), Files{"00640001.OUT"});
}

TEST(ZarvRoute, LongLinesAreReadInPiecesThatCountAsLines) {
  Node n;
  n.put("00640007.OUT", packet('a'));
  // 150 characters: the first 99 are the command line, the other 51 the next line.
  std::string leave_line = "leave" + std::string(140, ' ') + "100/7";
  std::string poll_line = "poll" + std::string(95, ' ') + "all" + std::string(48, ' ');
  ASSERT_EQ(leave_line.size(), 150u);
  ASSERT_EQ(poll_line.size(), 150u);
  e2e::RunResult r = n.run(leave_line + "\n" + poll_line + "\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(shown(r), "\rLEAVE    100/7   ERR: can't use `ALL' or `OTHERS' in POLL , line 4\r\n");
  EXPECT_EQ(n.files(), Files{"00640007.NOT"});
}

TEST(ZarvRoute, LeaveTakesPacketsAndAttachListsOutOfSending) {
  Node n;
  // Hold files, other attached files, requests and bare .PKT files are not sending files of leave,
  // so they keep their names and contents.
  const Files kept = {"00640001.HLO", "00640001.HUT", "00640001.MO1", "00640001.REQ", "00640001.PKT"};
  for (const std::string& f : kept) n.put(f, "kept " + f);
  for (const char* f : {"00640001.OUT", "00640001.CUT", "00640001.DUT", "00640001.FLO", "00640001.CLO",
                        "00640001.DLO", "00640002.OUT", "00640003.FLO", "00640004.OUT"}) {
    n.put(f, "file " + std::string(f));
  }
  // The indented line goes on with leave and names 100/2 and 100/3. 100/4 is never named.
  e2e::RunResult r = n.run("leave 100/1\n   100/2 3\n");
  EXPECT_EQ(r.status, 0);
  // Each of the six files of 100/1 renamed by leave shows its own LEAVE line.
  EXPECT_EQ(shown(r),
            "\rLEAVE    100/1   \rLEAVE    100/1   \rLEAVE    100/1   \rLEAVE    100/1   \rLEAVE    100/1   "
            "\rLEAVE    100/1   \rLEAVE    100/2   \rLEAVE    100/3   ");
  EXPECT_EQ(n.files(), (Files{"00640001.HLO", "00640001.HUT", "00640001.MO1", "00640001.NCO", "00640001.NCT",
                              "00640001.NDO", "00640001.NDT", "00640001.NFO", "00640001.NOT", "00640001.PKT",
                              "00640001.REQ", "00640002.NOT", "00640003.NFO", "00640004.OUT"}));
  // Each name gets an N-prefixed extension: OUT, CUT and DUT become NOT, NCT and NDT, and FLO, CLO
  // and DLO become NFO, NCO and NDO.
  EXPECT_EQ(n.get("00640001.NCT"), "file 00640001.CUT");
  for (const std::string& f : kept) EXPECT_EQ(n.get(f), "kept " + f);
}

TEST(ZarvRoute, NamesFoundInLowerCaseGetTheirNewExtensionsInUpperCase) {
  // Another program wrote lower-case names; a renamed file gets the extension as this system
  // builds it, never a mix of the two cases that no mailer would look for.
  Node n;
  n.put("00640001.out", packet('o'));
  n.put("00640001.clo", "c:\\a.zip\n");
  n.put("00640002.hut", packet('h'));
  EXPECT_EQ(n.run("leave 100/1\nunhold 100/2\n").status, 0);
  // The lower-case out and clo become NOT and NCO, and hut becomes OUT, each extension in upper
  // case.
  EXPECT_EQ(n.files(), (Files{"00640001.NCO", "00640001.NOT", "00640002.OUT"}));
  EXPECT_EQ(n.run("send 100/1\nnormcrash 100/2\n").status, 0);
  EXPECT_EQ(n.files(), (Files{"00640001.CLO", "00640001.OUT", "00640002.CUT"}));
}

// "others" names every node outside the own net for leave. For send it gives back no-send files in
// every net.
TEST(ZarvRoute, LeaveOthersThenSendOthers) {
  Node n;
  // Node 200/2 and node 300/3 are 00c80002 and 012c0003. Each file holds its own name as content.
  for (const char* f : {"00640001.OUT", "00c80001.OUT", "00c80002.FLO", "012c0003.CUT"}) n.put(f, f);
  e2e::RunResult r = n.run("leave others\n");
  EXPECT_EQ(shown(r), "\rLEAVE    200/1   \rLEAVE    200/2   \rLEAVE    300/3   ");
  EXPECT_EQ(n.files(), (Files{"00640001.OUT", "00c80001.NOT", "00c80002.NFO", "012c0003.NCT"}));
  // send others gives back the no-send files of every net, the own net's included.
  n.put("00640009.NOT", "own");
  r = n.run("send others\n");
  EXPECT_EQ(shown(r), "\rSEND TO  100/9   \rSEND TO  200/1   \rSEND TO  200/2   \rSEND TO  300/3   ");
  EXPECT_EQ(n.files(), (Files{"00640001.OUT", "00640009.OUT", "00c80001.OUT", "00c80002.FLO", "012c0003.CUT"}));

  // A node part "others" names every node of its net, as "all" does.
  r = n.run("leave 200/others\nuncrash 300/others\n");
  EXPECT_EQ(shown(r), "\rLEAVE    200/1   \rLEAVE    200/2   \rUNDO     300/3   ");
  EXPECT_EQ(n.files(), (Files{"00640001.OUT", "00640009.OUT", "00c80001.NOT", "00c80002.NFO", "012c0003.OUT"}));
}

TEST(ZarvRoute, LeavingANodeAgainMergesIntoItsNoSendFiles) {
  // A day schedule run every hour leaves a node that is left already, with new mail.
  Node n;
  // The two packets have different filler headers, so the result shows whose header is kept.
  n.put("00640001.NOT", packet('a', {"left"}));
  n.put("00640001.OUT", packet('b', {"new"}));
  n.put("00640001.NFO", "c:\\left.zip\n");
  n.put("00640001.FLO", "c:\\new.zip\n");
  e2e::RunResult r = n.run("leave 100/1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(n.files(), (Files{"00640001.NFO", "00640001.NOT"}));
  // The messages of the new packet are appended to the no-send packet under its own header 'a'.
  // The new list lines are added after the old.
  EXPECT_EQ(n.get("00640001.NOT"), packet('a', {"left", "new"}));
  EXPECT_EQ(n.get("00640001.NFO"), "c:\\left.zip\nc:\\new.zip\n");
  r = n.run("send 100/1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(n.files(), (Files{"00640001.FLO", "00640001.OUT"}));
  // send renames the merged files back without merging again, so the header is still 'a'.
  EXPECT_EQ(n.get("00640001.OUT"), packet('a', {"left", "new"}));
}

// Files of another owner in a holding area with the sticky bit: the run may make its busy
// flags there, but not rename or delete those files.
void make_sticky(const Node& n) { ASSERT_EQ(chmod((n.dir / "hold").c_str(), 01777), 0); }

TEST(ZarvRoute, RenamesThatFailAreReported) {
  // The files must belong to another owner, which only a run as root can arrange in the test.
  if (geteuid() != 0) GTEST_SKIP() << "needs files of another owner";
  Node n;
  n.put("00640001.NOT", packet('a'));
  n.put("00640002.OUT", packet('b'));
  make_sticky(n);
  // A failed rename of send passes the file over; one of leave ends the run.
  e2e::RunResult r = n.run("send 100/1\nleave 100/2\nsend 100/2\n", {}, true);
  // The failed rename of leave ends the run with status 1.
  EXPECT_EQ(r.status, 1);
  const std::string hold = holding_shown(r);
  EXPECT_EQ(shown(r), "\rSEND TO  100/1   \r\nCan't rename '" + hold + "00640001.NOT' to '" + hold +
                          "00640001.OUT'\r\n\rLEAVE    100/2   \r\nCould not rename '" + hold + "00640002.OUT' to '" +
                          hold + "00640002.NOT'\r\n");
  // Both files keep their names.
  EXPECT_EQ(n.files(), (Files{"00640001.NOT", "00640002.OUT"}));
}

TEST(ZarvRoute, AMergedFileThatCannotBeDeletedIsReported) {
  if (geteuid() != 0) GTEST_SKIP() << "needs files of another owner";
  Node n;
  n.put("00640001.NOT", packet('n', {"left"}));
  n.put("00640001.OUT", packet('o', {"new"}));
  // The packet is opened for writing by everyone, so the unprivileged run can append to it, while
  // the sticky bit still keeps it from deleting the .NOT.
  ASSERT_EQ(chmod(n.hold("00640001.OUT").c_str(), 0666), 0);
  make_sticky(n);
  e2e::RunResult r = n.run("send 100/1\n", {}, true);
  // Status 2, not 1: a merge that cannot finish is reported and undone, and the run goes on.
  EXPECT_EQ(r.status, 2);
  const std::string hold = holding_shown(r);
  EXPECT_EQ(shown(r), "\rSEND TO  100/1   ");
  // The messages go out of the packet again: they are in one file only, as before the merge.
  EXPECT_EQ(r.err, "Can't delete " + hold + "00640001.NOT: Operation not permitted\nCan't merge '" + hold +
                       "00640001.NOT' into '" + hold + "00640001.OUT': Operation not permitted\n");
  EXPECT_EQ(n.get("00640001.OUT"), packet('o', {"new"}));
  EXPECT_EQ(n.get("00640001.NOT"), packet('n', {"left"}));
  EXPECT_EQ(n.files(), (Files{"00640001.NOT", "00640001.OUT"}));
}

TEST(ZarvRoute, DirectAfterLeaveChangesNothing) {
  Node n;
  n.put("00640001.OUT", packet('a'));
  n.put("00640001.FLO", "x\n");
  // Direct finds only no-send names after the leave, so it changes nothing and prints no line of
  // its own.
  e2e::RunResult r = n.run("leave 100/1\ndirect 100/1\n");
  EXPECT_EQ(shown(r), "\rLEAVE    100/1   \rLEAVE    100/1   ");
  EXPECT_EQ(n.files(), (Files{"00640001.NFO", "00640001.NOT"}));
}

TEST(ZarvRoute, DocrashGivesBackEveryNoSendCrashFile) {
  Node n;
  // A no-send crash packet, a no-send crash list in another net and a plain no-send packet.
  for (const char* f : {"00640001.NCT", "00c80002.NCO", "00640003.NOT"}) n.put(f, f);
  // docrash gives back every crash no-send file whatever node it names: 200/2 is sent too. The
  // plain .NOT stays.
  e2e::RunResult r = n.run("docrash 100/1\n");
  EXPECT_EQ(shown(r), "\rSending CRASH messages\n\rSEND TO  100/1   \rSEND TO  200/2   ");
  // NCT becomes CUT and NCO becomes CLO.
  EXPECT_EQ(n.files(), (Files{"00640001.CUT", "00640003.NOT", "00c80002.CLO"}));
}

TEST(ZarvRoute, FlavourCommandsRenameAndMerge) {
  Node n;
  n.put("00640001.OUT", packet('o', {"normal one"}));
  n.put("00640001.DUT", packet('d', {"direct one"}));
  n.put("00640001.FLO", "c:\\a.zip\n");
  n.put("00640001.DLO", "c:\\d.zip\n");
  n.put("00640001.REQ", "FILES\r\n");
  n.put("00640001.MO1", "archive");
  n.put("00c80002.OUT", packet('p'));
  // normhold of 100/1 makes OUT into HUT, merges DUT into it, makes FLO into HLO and appends DLO
  // with an "adding" line. REQ and MO1 are not touched.
  e2e::RunResult r = n.run("normhold 100/1\nnormcrash 200/all\n");
  EXPECT_EQ(r.status, 0);
  const std::string hold = holding_shown(r);
  EXPECT_EQ(shown(r), "\rHOLD     100/1   \rHOLD     100/1   \rHOLD     100/1   \rHOLD     100/1   adding " + hold +
                          "00640001.DLO to " + hold + "00640001.HLO\n\rCRASH    200/2   ");
  EXPECT_EQ(n.files(), (Files{"00640001.HLO", "00640001.HUT", "00640001.MO1", "00640001.REQ", "00c80002.CUT"}));
  // The normal packet's header 'o' is kept, and the direct packet's messages come after its own.
  EXPECT_EQ(n.get("00640001.HUT"), packet('o', {"normal one", "direct one"}));
  EXPECT_EQ(n.get("00640001.HLO"), "c:\\a.zip\nc:\\d.zip\n");
  EXPECT_EQ(n.get("00640001.REQ"), "FILES\r\n");
}

TEST(ZarvRoute, UnholdAppendsHoldFilesToTheNormalOnes) {
  Node n;
  n.put("00640001.HUT", packet('h', {"held"}));
  n.put("00640001.OUT", packet('o', {"normal"}));
  n.put("00640001.HLO", "c:\\held.zip\n");
  n.put("00640001.FLO", "c:\\normal.zip\n");
  n.put("00640002.CUT", packet('c'));
  // A bare "2" names node 2 of the own net, so uncrash makes 00640002.CUT into .OUT.
  e2e::RunResult r = n.run("unhold 100/1\nuncrash 2\n");
  const std::string hold = holding_shown(r);
  EXPECT_EQ(shown(r), "\rUNDO     100/1   \rUNDO     100/1   adding " + hold + "00640001.HLO to " + hold +
                          "00640001.FLO\n\rUNDO     100/2   ");
  EXPECT_EQ(n.files(), (Files{"00640001.FLO", "00640001.OUT", "00640002.OUT"}));
  // The held messages and list lines are appended after the normal ones.
  EXPECT_EQ(n.get("00640001.OUT"), packet('o', {"normal", "held"}));
  EXPECT_EQ(n.get("00640001.FLO"), "c:\\normal.zip\nc:\\held.zip\n");
}

TEST(ZarvRoute, ThreeHundredFilesInTwoBatches) {
  Node n;
  std::string want;
  Files after;
  char name[32];
  for (int node = 1; node <= 300; ++node) {
    // Node numbers are four hex digits in the name and a left-aligned decimal four columns wide on
    // screen. Node 300, for example, is 012c and "300 ".
    std::snprintf(name, sizeof name, "0064%04x.OUT", node);
    n.put(name, packet('a'));
    std::snprintf(name, sizeof name, "0064%04x.HUT", node);
    after.push_back(name);
    std::snprintf(name, sizeof name, "\rHOLD     100/%-4d", node);
    want += name;
  }
  // "ournet" names every node of the own net, so all 300 packets become HUT.
  e2e::RunResult r = n.run("normhold ournet\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shown(r), want);
  EXPECT_EQ(n.files(), after);
}

TEST(ZarvRoute, NormalizingFirst) {
  Node n;
  e2e::RunResult r = n.run("", {"-z"});
  // Even with nothing to do, -z prints its start and end lines.
  EXPECT_EQ(shown(r), "\r\nNormalizing ...\r\n\rNormalizing completed\r\n");

  n.put("00640001.NOT", packet('n', {"left"}));
  n.put("00640001.OUT", packet('o', {"new"}));
  n.put("00640002.NFO", "c:\\f.zip\n");
  // An extension beginning with N that is not a known no-send name is left alone.
  n.put("00640003.NXX", "unknown no-send name");
  n.put("00640001.REQ", "FILES\r\n");
  r = n.run("", {"-z"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shown(r), "\r\nNormalizing ...\r\n\rNormalizing completed\r\n");
  EXPECT_EQ(n.files(), (Files{"00640001.OUT", "00640001.REQ", "00640002.FLO", "00640003.NXX"}));
  // -z merges the no-send packet into the normal one, after its messages and under its header 'o'.
  // Leaving again would do the reverse.
  EXPECT_EQ(n.get("00640001.OUT"), packet('o', {"new", "left"}));
}

TEST(ZarvRoute, AMergeThatAStoppedRunLeftIsUndoneSoNothingGoesTwice) {
  // Stopped after the messages of the no-send packet went into the packet and before the
  // no-send packet was deleted: both hold "left" now, as the record says.
  Node n;
  const std::string before = packet('o', {"new"});
  n.put("00640001.NOT", packet('n', {"left"}));
  n.put("00640001.OUT", packet('o', {"new", "left"}));
  // A "P" record names the packet and the size it had before the merge. Here that is the length
  // without the two marker bytes, and undoing cuts the packet back to that length and restores the
  // marker.
  n.put("00640001.NOT.merge", "P 00640001.OUT " + std::to_string(before.size() - 2) + "\n");
  // A list merge stopped the same way, a record whose merge was done, one not written whole,
  // and the temporaries of a stopped run.
  n.put("00640002.NFO", "c:\\b.zip\n");
  n.put("00640002.FLO", "c:\\a.zip\nc:\\b.zip\n");
  // "L" is a list merge, and 9 is the length of "c:\\a.zip\n", the list before the merge.
  n.put("00640002.NFO.merge", "L 00640002.FLO 9\n");
  n.put("00640003.OUT", packet('o'));
  // The merge of this record finished and its no-send packet is gone. The record is dropped
  // without an undo line, and the packet stays.
  n.put("00640003.NOT.merge", "P 00640003.OUT 58\n");
  // A record cut short is removed without any change.
  n.put("00640004.HUT.merge", "P 0064");
  // A temporary file left by a stopped run is removed too.
  n.put("00640005.OUT.4242.tmp", "");
  e2e::RunResult r = n.run("");
  EXPECT_EQ(r.status, 0);
  const std::string hold = holding_shown(r);
  EXPECT_EQ(shown(r), "\rUndoing the merge of " + hold + "00640001.NOT into " + hold +
                          "00640001.OUT left by a stopped run\r\n\rUndoing the merge of " + hold +
                          "00640002.NFO into " + hold + "00640002.FLO left by a stopped run\r\n");
  EXPECT_EQ(n.get("00640001.OUT"), before);
  EXPECT_EQ(n.get("00640001.NOT"), packet('n', {"left"}));
  EXPECT_EQ(n.get("00640002.FLO"), "c:\\a.zip\n");
  // Every .merge record and temporary file is gone after the run.
  EXPECT_EQ(n.files(), (Files{"00640001.NOT", "00640001.OUT", "00640002.FLO", "00640002.NFO", "00640003.OUT"}));
  // Sending the node again now merges once.
  r = n.run("send 100/1 100/2\n");
  EXPECT_EQ(n.get("00640001.OUT"), packet('o', {"new", "left"}));
  EXPECT_EQ(n.get("00640002.FLO"), "c:\\a.zip\nc:\\b.zip\n");
}

TEST(ZarvRoute, BusyFlagsThatAStoppedRunLeftAreRemovedAndOthersKept) {
  Node n;
  n.put("00640001.OUT", packet('a'));
  n.put("00640002.OUT", packet('b'));
  // A flag whose line names Zarv was left by a stopped run and is removed. The flag with the
  // process number alone belongs to the mailer, and its node is skipped.
  n.put("00640001.bsy", "4242 Zarv\n");  // the line a run of Zarv writes
  n.put("00640002.bsy", "4242\n");       // the mailer's
  e2e::RunResult r = n.run("normhold 100/1 100/2\n");
  EXPECT_EQ(r.status, 0);
  const std::string hold = holding_shown(r);
  EXPECT_EQ(shown(r), "\rRemoving busy flag " + hold + "00640001.bsy left by a stopped run\r\n\rHOLD     100/1   "
                      "\rNode 100/2 is busy, left for the next run\r\n");
  // The node behind a removed flag is processed. The busy node keeps its .OUT packet and its flag.
  EXPECT_EQ(n.files(), (Files{"00640001.HUT", "00640002.OUT", "00640002.bsy"}));
}

TEST(ZarvRoute, AnEntryWithAZoneNamesItsNetAndNode) {
  Node n;
  n.put("01050014.OUT", packet('a'));
  n.put("00640001.OUT", packet('b'));  // node 1 of the own net, which "1:" is not
  n.put("13949999.OUT", packet('c'));
  // The zone is not part of the name: 261/20 is 0105/0014 and net 5012 is 1394. "1:" is a zone,
  // not node 1, so 00640001.OUT stays.
  e2e::RunResult r = n.run("normcrash 1:261/20\nleave 2:5012/all\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(n.files(), (Files{"00640001.OUT", "01050014.CUT", "13949999.NOT"}));
}

TEST(ZarvRoute, Poll) {
  Node n;
  n.put("00640002.HUT", packet('h'));
  n.put("00640003.CUT", packet('c'));
  n.put("00640004.OUT", packet('o', {"waiting"}));
  // The indented line goes on with poll. "100/" with no node polls nothing and reports nothing. On
  // the third line, "all", "others", "100/all", "200/others" and "ournet" are each an error, and
  // only 100/6 is polled.
  e2e::RunResult r = n.run("poll 100/1 2\n  3 4 100/\npoll all 100/6 others 100/all 200/others ournet\n");
  EXPECT_EQ(r.status, 2);
  const std::string err = "ERR: can't use `ALL' or `OTHERS' in POLL , line 3\r\n";
  EXPECT_EQ(shown(r), "\rPOLL     100/1   \rPOLL     100/2   \rPOLL     100/3   \rPOLL     100/4   " + err +
                          "\rPOLL     100/6   " + err + err + err + err);
  // An empty packet is made where a node has no normal packet. A hold packet does not stop it,
  // while the crash packet of 100/3 and the waiting packet of 100/4 do.
  EXPECT_EQ(n.files(), (Files{"00640001.OUT", "00640002.HUT", "00640002.OUT", "00640003.CUT", "00640004.OUT",
                              "00640006.OUT"}));
  for (const char* made : {"00640001.OUT", "00640002.OUT", "00640006.OUT"}) {
    std::string p = n.get(made);
    ASSERT_EQ(p.size(), kHeaderSize + 2) << made;
    EXPECT_EQ(p.substr(0, 2), u16(kOwnNode)) << made;           // origin node
    // The digit at index 7 of a name such as 00640006.OUT is the node.
    EXPECT_EQ(p.substr(2, 2), u16(made[7] - '0')) << made;      // destination node
    EXPECT_EQ(p.substr(20, 4), u16(kOwnNet) + u16(100)) << made;  // origin and destination net
    EXPECT_EQ(p.substr(kHeaderSize), kMarker) << made;
  }
  EXPECT_EQ(n.get("00640004.OUT"), packet('o', {"waiting"}));
}

// route moves each normal packet to node 0 of its net, appending to an existing host packet and
// creating one where none exists.
TEST(ZarvRoute, RouteAppendsNormalPacketsToTheirHost) {
  Node n;
  n.put("00c80000.OUT", packet('h', {"for the host"}));
  n.put("00c80001.OUT", packet('a', {"one"}));
  n.put("00c80002.OUT", packet('b', {"two"}));
  n.put("00c80003.OUT", packet('c', {"three"}));
  n.put("00c80003.FLO", "c:\\file.zip\n");
  n.put("00c80004.CUT", packet('d', {"crash"}));
  n.put("00630001.OUT", packet('e', {"net 99"}));
  n.put("012c0007.OUT", packet('f', {"seven"}));
  n.put("ffff0001.OUT", packet('g', {"net -1"}));
  e2e::RunResult r = n.run("route\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shown(r), "");
  EXPECT_EQ(r.err, "");
  // Packets of nodes with an attached list (200/3), crash packets (200/4) and net 99 stay where
  // they are. Nets 300 and 0xffff each get a new host packet.
  EXPECT_EQ(n.files(), (Files{"00630001.OUT", "00c80000.OUT", "00c80003.FLO", "00c80003.OUT", "00c80004.CUT",
                              "012c0000.OUT", "ffff0000.OUT"}));
  // The host's own messages stay first, and those of 200/1 and 200/2 follow.
  EXPECT_EQ(n.get("00c80000.OUT"), packet('h', {"for the host", "one", "two"}));
  EXPECT_EQ(n.get("00c80003.OUT"), packet('c', {"three"}));
  EXPECT_EQ(n.get("00630001.OUT"), packet('e', {"net 99"}));
  std::string made = n.get("012c0000.OUT");
  ASSERT_GE(made.size(), kHeaderSize);
  // A header made by route names the own node 5 of net 100 as origin and node 0 of the packet's
  // net as destination. For net 300 that is 012c0000.
  EXPECT_EQ(made.substr(0, 4), u16(kOwnNode) + u16(0));
  EXPECT_EQ(made.substr(20, 4), u16(kOwnNet) + u16(300));
  EXPECT_EQ(made.substr(kHeaderSize), message("seven") + kMarker);
  EXPECT_EQ(n.get("ffff0000.OUT").substr(kHeaderSize), message("net -1") + kMarker);
}

TEST(ZarvRoute, RouteAppendsWholePacketsAndSetsAsideThoseCutOff) {
  Node n;
  // Bytes after the end marker (a write stopped half-way) go; a packet cut off in a message,
  // and one cut off between messages, keep every byte under a name nothing sends.
  const std::string half = message("half").substr(0, 20);
  const std::string cut_in_message = std::string(kHeaderSize, 'b') + message("two") + half;
  const std::string cut_between = std::string(kHeaderSize, 'c') + message("three");
  n.put("00c80001.OUT", packet('a', {"one"}) + half);
  n.put("00c80002.OUT", cut_in_message);
  n.put("00c80003.OUT", cut_between);
  n.put("00c80004.OUT", packet('d', {"four"}));
  e2e::RunResult r = n.run("route\n");
  // Status 2 reports the damaged packets, but the whole ones are still routed.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("00c80002.OUT is no whole packet: set aside as "), std::string::npos) << r.out;
  EXPECT_EQ(n.files(), (Files{"00c80000.OUT", "00c80002.OUT.aside", "00c80003.OUT.aside"}));
  // The bytes after the end marker of 200/1 are dropped, and the messages of 200/1 and 200/4 go
  // into a new host packet.
  EXPECT_EQ(n.get("00c80000.OUT").substr(kHeaderSize), message("one") + message("four") + kMarker);
  EXPECT_EQ(n.get("00c80002.OUT.aside"), cut_in_message);
  EXPECT_EQ(n.get("00c80003.OUT.aside"), cut_between);

  // Set aside, they are never given a name that sends: neither by -z nor by send.
  r = n.run("send 200/2 200/3\n", {"-z"});
  EXPECT_EQ(n.files(), (Files{"00c80000.OUT", "00c80002.OUT.aside", "00c80003.OUT.aside"}));
}

}  // namespace
