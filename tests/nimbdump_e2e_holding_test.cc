// NIMBdump end to end on a holding area: per node what is queued and how it goes, and each
// problem it can show: a packet without its end marker, an attach list naming a missing
// file, a mail archive no attach list names, a stray bundle packet, a file the mailer's group
// cannot truncate or a point directory it cannot delete from.
#include <sys/stat.h>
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

using nimbdump_e2e::dump;
using Json = nlohmann::json;

// An ARC archive of one stored member, written byte by byte: the header (marker, method 2,
// name, packed size, date, time, CRC, size), the bytes, the end marker.
std::string arc_archive(const std::string& name, const std::string& bytes) {
  // The member's length is written twice, as the packed size and as the size, each as one u16
  // followed by a zero u16; the three zero u16s between them fill date, time and CRC. With the
  // 13-byte name field the archive is 31 bytes plus its member, so "abcd" gives the 35 bytes the
  // holding report expects.
  std::string size = encode::u16(static_cast<int>(bytes.size())) + encode::u16(0);
  return std::string("\x1a\x02", 2) + encode::field(name, 13) + size + encode::u16(0) + encode::u16(0) +
         encode::u16(0) + size + bytes + std::string("\x1a\x00", 2);
}

// A packet from the own address 100/5, the one node.prm declares, to net/node, holding the given
// number of copies of a one-line message; that count is what the dump reports for the packet.
std::string packet_for(int net, int node, int messages) {
  std::vector<std::string> packed;
  for (int k = 0; k < messages; ++k) packed.push_back(encode::packed_message(encode::message_with_text("Hi\r")));
  return encode::packet(encode::packet_header({100, 5}, {net, node}), packed);
}

}  // namespace

TEST(NimbdumpHolding, EachProblemOfAHoldingAreaIsReported) {
  scratch::Dir dir;
  const std::string hold = dir / "hold";
  scratch::make_dir(hold);
  // Dropping the last two bytes of a two-message packet removes only its end marker, so the cut is
  // expected at offset cut.size() - 2, after message 2.
  const std::string cut = packet_for(100, 1, 2);
  scratch::write_file(hold + "/00640001.OUT", cut.substr(0, cut.size() - 2));  // no end marker
  scratch::write_file(dir / "here.zip", "zip");
  scratch::write_file(hold + "/00640001.FLO", dir / "here.zip" + "\n" + "^" + dir / "gone.zip" + "\n");
  // A no-send packet keeps node 100/2 in the report even though nothing of it is sent now.
  scratch::write_file(hold + "/00640002.NOT", packet_for(100, 2, 1));
  // The mailer's flag with its process id: a process that runs.
  const std::string mailer = std::to_string(getpid());
  // Naming this test's own process makes the flag belong to a running process, so node 100/2 is
  // reported as busy.
  scratch::write_file(hold + "/00640002.bsy", mailer + "\n");
  // A request file whose second line adds a password after the name; the dump reports only that a
  // password is present.
  scratch::write_file(hold + "/00640003.REQ", "FILES\r\nNEWS.ZIP !pw\r\n");
  scratch::write_file(hold + "/00000004.MO1", arc_archive("0A141E00.PKT", "abcd"));  // listed nowhere
  // An empty archive is reported as sent and truncated, but it is not among the four problems.
  scratch::write_file(hold + "/00000004.MO2", "");                                  // sent and truncated
  // The HLO list names this archive with '#' before its path, so unlike 00000004.MO1 it is no
  // problem.
  scratch::write_file(hold + "/0000fffc.MO1", arc_archive("0A141E01.PKT", "efgh"));
  scratch::write_file(hold + "/00640009.HLO", "#" + hold + "/0000fffc.MO1\n");
  // A bundle packet lying loose in the holding area is the fourth problem, reported with its 3
  // messages.
  scratch::write_file(hold + "/0A141E02.PKT", packet_for(100, 1, 3));
  // A .tmp name marks a file in progress; it is listed but is not counted as a problem.
  scratch::write_file(hold + "/00640001.OUT.4242.tmp", "");
  scratch::write_file(hold + "/readme.txt", "notes");
  // node.prm, passed with -i, gives the own address 100/5, which lets the archive reports say
  // "from the own address".
  scratch::write_file(dir / "node.prm", encode::parameter_file({{100, 5}}));
  // The tree is taken after every file is written, so the final comparison shows the dump changed
  // nothing and extracted no member.
  const auto before = nimbdump_e2e::tree(dir.path);

  const e2e::RunResult text = dump(dir.path, {"-inode.prm", "hold"});
  // Status 1 means at least one problem; problems go to standard output, so standard error stays
  // empty.
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "");
  // The four problems must appear together and in this order; the heading counts 12 files, that is
  // every file written to hold, the .tmp file and readme.txt included.
  const std::string problems =
      "  problem: 00640001.FLO line 2 at offset " + std::to_string(dir.path.size() + 10) + " names \"" + dir / "gone.zip" +
      "\", which is missing\n"
      "  problem: 00640001.OUT: end marker missing: cut off at offset " + std::to_string(cut.size() - 2) +
      " after message 2\n"
      "  problem: 00000004.MO1: a mail archive that no attach list names: the mailer never sends it\n"
      "  problem: 0A141E02.PKT: a stray bundle packet (3 messages): moved out for a mail archive that never took it\n"
      "  verdict: malformed (4 problems)\n";
  EXPECT_NE(text.out.find(problems), std::string::npos) << text.out;
  // Each line is searched for on its own, so their order and whatever lies between them are left
  // free.
  for (const std::string& line : std::vector<std::string>{
           "hold: holding area, 12 files, 4 nodes\n",
           "  node 100/1 (00640001): normal\n",
           "    00640001.OUT: packet, " + std::to_string(cut.size() - 2) + " bytes, 2 messages; normal: sent at the next "
           "session with the node\n",
           "      line 2: \"^" + dir / "gone.zip" + "\": missing, deleted after sending\n",
           "  node 100/2 (00640002); busy\n",
           "    00640002.NOT: no-send packet, 114 bytes, 1 message; no-send: kept back until Zarv -z gives it back its "
           "name 00640002.OUT\n",
           "    00640002.bsy: busy flag: the mailer (process " + mailer + ") works on this node; Zarv leaves its files "
           "alone\n",
           "      line 2: \"NEWS.ZIP !pw\": wants \"NEWS.ZIP\", password present\n",
           "    00000004.MO1: mail archive, 35 bytes, 1 member; for 100/1 (from the own address); listed in no attach list\n",
           "    00000004.MO2: mail archive, 0 bytes, empty: sent and truncated by the mailer (the next bundle for its "
           "target deletes it); for 100/1 (from the own address); listed in no attach list\n",
           "    0000fffc.MO1: mail archive, 35 bytes, 1 member; for 100/9; listed in 00640009.HLO\n",
           "    00640001.OUT.4242.tmp: a file in progress (a run writing it now, or left by a stopped run: Zarv removes it)\n",
           "  other files (no mailer reads them): readme.txt\n",
       }) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }

  // The JSON holds the same facts by index: problem 1 is the cut packet, node 1 is the busy 100/2,
  // and node 0 has its FLO list at files[0] and its OUT packet at files[1].
  const Json j = Json::parse(dump(dir.path, {"--json", "-inode.prm", "hold"}).out);
  const Json& h = j["files"][0];
  EXPECT_EQ(j["status"], 1);
  EXPECT_EQ(h["kind"], "holding_area");
  ASSERT_EQ(h["problems"].size(), 4u);
  EXPECT_EQ(h["problems"][1]["offset"], static_cast<int>(cut.size() - 2));
  ASSERT_EQ(h["nodes"].size(), 4u);
  EXPECT_EQ(h["nodes"][1]["busy"], true);
  EXPECT_EQ(h["nodes"][0]["files"][1]["messages"], 2);
  EXPECT_EQ(h["nodes"][0]["files"][0]["lines"][1]["file"], "missing");
  // Archive 2 is 0000fffc.MO1, the only one an attach list names.
  EXPECT_EQ(h["archives"][2]["listed_in"], Json({"00640009.HLO"}));
  // The stray bundle packet appears among the files in progress, at index 1.
  EXPECT_EQ(h["in_progress"][1]["what"], "bundle packet");
  EXPECT_EQ(h["other_files"], Json({"readme.txt"}));
  // Nothing was changed, and no member was extracted.
  EXPECT_EQ(nimbdump_e2e::tree(dir.path), before);
}

// Being set aside counts as a problem, which gives status 1.
TEST(NimbdumpHolding, FilesSetAsideAndThePackingRecordAreNamedForWhatTheyAre) {
  scratch::Dir dir;
  const std::string hold = dir / "hold";
  scratch::make_dir(hold);
  scratch::write_file(hold + "/00640001.OUT.aside", "abc");
  scratch::write_file(hold + "/PACKING.commit", "end\n");
  scratch::write_file(dir / "node.prm", encode::parameter_file({{100, 5}}));
  const e2e::RunResult text = dump(dir.path, {"-inode.prm", "hold"});
  EXPECT_EQ(text.status, 1);
  for (const std::string& line : std::vector<std::string>{
           "    00640001.OUT.aside: set aside: no whole packet, kept with its bytes and never sent\n",
           "    PACKING.commit: the packing record of a run committing its packets (a stopped run's is finished by the "
           "next run of Zarv)\n",
           "  problem: 00640001.OUT.aside: set aside: no whole packet, kept with its bytes and never sent\n",
       }) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  const Json j = Json::parse(dump(dir.path, {"--json", "-inode.prm", "hold"}).out);
  EXPECT_EQ(j["files"][0]["in_progress"][0]["what"], "set aside");
  EXPECT_EQ(j["files"][0]["in_progress"][1]["what"], "packing record");
}

// Even with no files and no -i, the current directory is taken as a holding area; it is
// well-formed, so the status is 0.
TEST(NimbdumpHolding, AnEmptyHoldingAreaIsWellFormed) {
  scratch::Dir dir;
  const e2e::RunResult r = dump(dir.path, {"."});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ".: holding area, 0 files, 0 nodes\n  verdict: well-formed\n");
}

TEST(NimbdumpHolding, ZoneOutboundsAndPointDirectoriesNameTheirNodesWithZonesAndPoints) {
  scratch::Dir dir;
  // outb holds one node and a point directory, and outb.002 is the outbound of zone 2 with its own
  // point directory; the expected lines give the address each hex name stands for.
  for (const char* sub : {"outb", "outb/00640005.pnt", "outb.002", "outb.002/139c03e7.pnt"}) scratch::make_dir(dir / sub);
  scratch::write_file(dir / "outb/00640000.OUT", packet_for(100, 0, 1));
  scratch::write_file(dir / "outb/00640005.pnt/00000001.OUT", packet_for(100, 5, 1));
  scratch::write_file(dir / "outb.002/139c03e7.OUT", packet_for(5020, 999, 2));
  scratch::write_file(dir / "outb.002/139c03e7.pnt/0000000c.HUT", packet_for(5020, 999, 1));

  // Dumping outb counts only its own files and names the point directory without taking its files
  // in, hence 1 file and 1 node.
  const e2e::RunResult holding = dump(dir.path, {"outb"});
  EXPECT_NE(holding.out.find("outb: holding area, 1 file, 1 node\n  node 100/0 (00640000): normal\n"), std::string::npos)
      << holding.out;
  EXPECT_NE(holding.out.find("  point directories: 00640005.pnt (100/5)\n"), std::string::npos) << holding.out;

  // A point directory dumped on its own lists its files as points of the node that owns the
  // directory.
  const e2e::RunResult points = dump(dir.path, {"outb/00640005.pnt"});
  EXPECT_NE(points.out.find("outb/00640005.pnt: point directory of 100/5, 1 file, 1 node\n"
                            "  point 100/5.1 (00000001): normal\n"),
            std::string::npos)
      << points.out;

  // Both paths are given in one run; each gets its own report, and the zone is put before every
  // address.
  const e2e::RunResult zone = dump(dir.path, {"outb.002", "outb.002/139c03e7.pnt"});
  EXPECT_NE(zone.out.find("outb.002: outbound of zone 2, 1 file, 1 node\n  node 2:5020/999 (139c03e7): normal\n"),
            std::string::npos)
      << zone.out;
  EXPECT_NE(zone.out.find("  point directories: 139c03e7.pnt (2:5020/999)\n"), std::string::npos) << zone.out;
  EXPECT_NE(zone.out.find("outb.002/139c03e7.pnt: point directory of 2:5020/999, 1 file, 1 node\n"
                          "  point 2:5020/999.12 (0000000c): hold\n"),
            std::string::npos)
      << zone.out;

  // In JSON the zone is a number, while the owning node and the point address are text.
  const Json j = Json::parse(dump(dir.path, {"--json", "outb.002/139c03e7.pnt"}).out);
  EXPECT_EQ(j["files"][0]["zone"], 2);
  EXPECT_EQ(j["files"][0]["points_of"], "2:5020/999");
  EXPECT_EQ(j["files"][0]["nodes"][0]["address"], "2:5020/999.12");
}

// In a set-group-id holding area that its group may write (the mailer reaches it through that
// group), a mail archive the group cannot write is one the mailer cannot truncate once sent,
// and a point directory the group cannot write one it cannot delete sent files from.
TEST(NimbdumpHolding, FilesTheMailersGroupCannotTruncateOrDeleteAreProblems) {
  struct Case {
    mode_t holding, archive, points;
    std::string problems;
  };
  const std::string archive_problem =
      "cannot write it: the mailer cannot truncate it once it is sent, and sends it again";
  const std::string points_problem = "cannot write in it: the mailer cannot delete what it sent to the point";
  // The archive loses group write at 0644 and the point directory at 02755; 0666 and 0777 give the
  // group write anyway.
  const Case cases[] = {
      {02775, 0664, 02775, ""},
      {02775, 0644, 02775, archive_problem},
      {02775, 0664, 02755, points_problem},
      {02775, 0666, 0777, ""},
      // Without the set-group-id bit nothing tells the mailer's group: one user for all.
      {0775, 0644, 0755, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.holding) + " " + std::to_string(c.archive) + " " + std::to_string(c.points));
    scratch::Dir dir;
    scratch::make_dir(dir / "outb");
    // Modes are set with chmod after creation, so the umask cannot clear the set-group-id or
    // group-write bits a case needs.
    ASSERT_EQ(chmod((dir / "outb").c_str(), c.holding), 0);
    scratch::make_dir(dir / "outb/00640005.pnt");
    ASSERT_EQ(chmod((dir / "outb/00640005.pnt").c_str(), c.points), 0);
    scratch::write_file(dir / "outb/00000005.MO1", arc_archive("0A141E00.PKT", "abcd"));
    ASSERT_EQ(chmod((dir / "outb/00000005.MO1").c_str(), c.archive), 0);
    // The DLO list names the archive, so the only problem that can remain is the one about
    // permissions.
    scratch::write_file(dir / "outb/00640000.DLO", "#" + dir / "outb/00000005.MO1\n");
    struct stat st;
    ASSERT_EQ(stat((dir / "outb").c_str(), &st), 0);
    // The expected message names the holding area's group by its number in parentheses.
    const std::string group = "(" + std::to_string(st.st_gid) + ") ";
    const e2e::RunResult r = dump(dir.path, {"outb"});
    // Status 0 is expected only in the cases that expect no problem.
    EXPECT_EQ(r.status, c.problems.empty() ? 0 : 1) << r.out;
    if (c.problems == archive_problem) {
      EXPECT_NE(r.out.find("00000005.MO1: the holding area's group " + group + archive_problem), std::string::npos) << r.out;
    } else if (c.problems == points_problem) {
      EXPECT_NE(r.out.find("00640005.pnt: the holding area's group " + group + points_problem), std::string::npos) << r.out;
    }
  }
}
