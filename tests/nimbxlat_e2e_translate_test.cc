// NIMBxlat's translation: every real list becomes a NODELIST.BBS that NIMBnode compiles in
// both revisions with nothing skipped and the counts of the summary; every kind of raw line
// and every policy of the control file, on a list made here; the dial table on real phones;
// nodelist.fon within the host's 4000 lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/nimbxlat_e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

using nimbxlat_e2e::control;
using nimbxlat_e2e::count_of;
using nimbxlat_e2e::data;
using nimbxlat_e2e::expect_compiles;
using nimbxlat_e2e::xlat;

namespace {

// The list's first line; the summary quotes it back, followed by " : " and the five characters
// that the encoder writes three places past its end.
const std::string kHeader = ";A Test Nodelist for Friday, March 1, 2024 -- Day number 061";

// Every kind of line a raw list holds, in zone 2 and a zone 3 after it.
std::vector<std::string> fixture_lines() {
  return {
      ";S a comment with 8-bit text: M\xFC" "nchen",
      "Zone,2,Zone_2_Coordinator,Europe,Zee_Cee,49-30-1000,9600,CM,XA",
      ",10,Zone_Independent,Berlin,A_B,49-30-1010,2400,CM",
      "Region,24,Region_24,Germany,R_C,49-30-2400,9600,XA",
      "Host,240,Net_240_Host,Berlin,H_C,49-30-2400-0,33600,CM,XA",
      ",1,Berlin_BBS,Berlin,S_1,49-30-111,9600,V34,#02,CM",
      "Hub,100,Hub_100,Spandau,S_2,49-30-222,9600,CM",
      "Pvt,101,Private_BBS,Berlin,S_3,-Unpublished-,300,",
      "Hold,102,Held,Berlin,S_4,49-30-444,9600,",
      "Down,103,Down_BBS,Berlin,S_5,49-30-555,9600,",
      ",104,IP_Only,Berlin,S_6,000-192-168-1-1,300,IBN",
      ",105,Empty_Phone,Berlin,S_7,,300,",
      ",106,Spaced Name , Place with blanks,S 8,UNPUBLISHED,300,",
      ",107,,,S_9,1-555-777,300",
      ",108,Not_A_Number,Berlin,S_10,xx-xx-xxxxxxx,300",
      "Gate,109,Unknown_Keyword,Berlin,S,49-30-1,300",
      ";E ,110,Error_Line,Berlin,S,49-30-1,V32T",
      ";E  -- Invalid baud rate -- \"V32T\"",
      ",111,Too_Few_Fields,Berlin",
      ",0,Zero_Node,Berlin,S,49-30-1,300",
      ",112,Bad_Baud,Berlin,S,49-30-1,fast",
      "Boss,2:240/1",
      ",1,Point_One,Berlin,P,49-30-1,300",
      "Host,241,Net_241,Potsdam,H,49-331-1,115200,CM",
      ",1,Long_Line,Potsdam,S,49-331-11,9600," + std::string(1500, 'F') + ",CM",
      "Zone,3,Zone_3,Asia,Z,61-2-1,9600",
      "Host,100,Net_3_100,Sydney,H,61-2-100,9600",
      ",1,Aussie,Sydney,S,61-2-101,9600",
  };
}

// Builds the raw list from the header and these lines; each test writes it afresh into its own
// scratch directory.
std::string fixture() { return encode::raw_nodelist(kHeader, fixture_lines()); }

}  // namespace

TEST(NimbxlatTranslate, EveryKindOfLineByTheDefaults) {
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.061", fixture());
  // Own address 2:240/1 and no settings, so every policy takes its default. Down is dropped, Hold
  // and IP-only phones are written -Unpublished-, and only zone 2 is kept.
  control(dir, "2:240/1");
  e2e::RunResult r = xlat(dir, {"NODELIST.061"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Blanks in names and places become underscores, with a trailing blank dropped, and an empty
  // field becomes _. Absent, Unpublished, IP-only (000-) and non-digit phones become
  // -Unpublished-. Both 33600 and 115200 are capped at 32767. Down node 103 and every dropped line
  // are absent.
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.BBS"),
            "COUNTRY 2 0 9600 Zone_2_Coordinator 49-30-1000 Europe\r\n"
            "10 0 2400 Zone_Independent 49-30-1010 Berlin\r\n"
            "REGION 24 0 9600 Region_24 49-30-2400 Germany\r\n"
            "HOST 240 0 32767 Net_240_Host 49-30-2400-0 Berlin\r\n"
            "1 0 9600 Berlin_BBS 49-30-111 Berlin\r\n"
            "HUB 100 0 9600 Hub_100 49-30-222 Spandau\r\n"
            "101 0 300 Private_BBS -Unpublished- Berlin\r\n"
            "102 0 9600 Held -Unpublished- Berlin\r\n"
            "104 0 300 IP_Only -Unpublished- Berlin\r\n"
            "105 0 300 Empty_Phone -Unpublished- Berlin\r\n"
            "106 0 300 Spaced_Name -Unpublished- Place_with_blanks\r\n"
            "107 0 300 _ 1-555-777 _\r\n"
            "108 0 300 Not_A_Number -Unpublished- Berlin\r\n"
            "HOST 241 0 32767 Net_241 49-331-1 Potsdam\r\n"
            "1 0 9600 Long_Line 49-331-11 Potsdam\r\n");
  // The flags that set bits come first; the long flag does not fit the line and is left out.
  EXPECT_EQ(scratch::read_file(dir / "nodelist.fon"),
            "2 0 2 0 9600 Zone_2_Coordinator CM,XA\r\n"
            "2 10 2 0 2400 Zone_Independent CM\r\n"
            "24 0 2 0 9600 Region_24 XA\r\n"
            "240 0 2 0 32767 Net_240_Host CM,XA\r\n"
            "240 1 2 0 9600 Berlin_BBS #02,CM,V34\r\n"
            "240 100 2 0 9600 Hub_100 CM\r\n"
            "240 101 2 0 300 Private_BBS\r\n"
            "240 102 2 0 9600 Held\r\n"
            "240 104 2 0 300 IP_Only IBN\r\n"
            "240 105 2 0 300 Empty_Phone\r\n"
            "240 106 2 0 300 Spaced_Name\r\n"
            "240 107 2 0 300 _\r\n"
            "240 108 2 0 300 Not_A_Number\r\n"
            "241 0 2 0 32767 Net_241 CM\r\n"
            "241 1 2 0 9600 Long_Line CM\r\n");
  // The counts add up: 15 entries are 10 nodes, 1 hub, 2 nets, 1 region and 1 country. The 6
  // unpublished are nodes 101, 102, 104, 105, 106 and 108, and the 3 outside the kept areas are
  // zone 3's lines. The five List characters are read from the file the encoder wrote.
  EXPECT_EQ(r.out,
            "List: '" + kHeader + " : " + scratch::read_file(dir / "NODELIST.061").substr(kHeader.size() + 3, 5) +
                "', CRC verified\n"
                "Base: NODELIST.061\n"
                "Kept: zone 2\n"
                "Entries        15\nHubs            1\nNets            2\nRegions         1\nCountries       1\n"
                "Nodes          10 (Pvt 1, Hold 1)\n"
                "Unpublished     6 (IP-only phones 1)\n"
                "Dropped: Down 1, Hold 0, IP-only 0, outside the kept areas 3\n"
                "Dropped: 2 points (lines 23, 24)\n"
                "Dropped: 1 lines of unknown keywords (line 17)\n"
                "Dropped: 3 malformed lines (lines 20, 21, 22)\n"
                "Dropped: 2 error comments (;E) (lines 18, 19)\n"
                "Phones that are no numbers, written unpublished: 1 (line 16)\n"
                "Speeds: 0 mapped by the baud table, 2 above 32767 written as 32767\n"
                "nodelist.fon: 15 lines\n"
                "Written: NODELIST.BBS, nodelist.fon, NODELIST.061\n");
  EXPECT_EQ(r.err, "");
  // Both NIMBnode revisions must compile the outputs; the summary is handed to the helper along
  // with them.
  for (int revision : {5, 6}) expect_compiles(dir, r.out, revision);
}

TEST(NimbxlatTranslate, ThePoliciesOfTheControlFile) {
  // One set of control-file settings, with the lines it must yield for nodes 102 (Hold), 103
  // (Down) and 104 (IP-only), and a fragment the summary must contain.
  struct Case {
    std::string settings;
    std::vector<std::string> lines;  // the NODELIST.BBS lines of nodes 102, 103 and 104, in order
    std::string dropped;
  };
  // The first case keeps Hold with its phone, and writes Down unpublished and keeps the 000-
  // phone, both at cost 99. The second drops Hold and IP-only and keeps Down with its phone. The
  // third shows that keyword case and ; comments are accepted, that a baud line remaps a speed
  // (9600 becomes 9601), and that unset policies keep their defaults.
  const Case cases[] = {
      {"hold keep\ndown unpublished\nip-only keep\nunpublished-cost 99\n",
       {"102 0 9600 Held 49-30-444 Berlin", "103 99 9600 Down_BBS -Unpublished- Berlin",
        "104 99 300 IP_Only 000-192-168-1-1 Berlin"},
       "Dropped: Down 0, Hold 0, IP-only 0"},
      {"hold drop\ndown keep\nip-only drop\n",
       {"103 0 9600 Down_BBS 49-30-555 Berlin"},
       "Dropped: Down 0, Hold 1, IP-only 1"},
      {"HOLD Unpublished ; letter case does not matter\nbaud 33600 28800\nbaud 9600 9601\n",
       {"102 0 9601 Held -Unpublished- Berlin", "104 0 300 IP_Only -Unpublished- Berlin"},
       "Dropped: Down 1, Hold 0, IP-only 0"},
  };
  // Each case gets a fresh directory and list, so no output of an earlier case is read.
  for (const Case& c : cases) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.061", fixture());
    control(dir, "2:240/1", c.settings);
    e2e::RunResult r = xlat(dir, {"NODELIST.061"});
    ASSERT_EQ(r.status, 0) << c.settings << r.err;
    std::vector<std::string> lines;
    const std::string bbs = scratch::read_file(dir / "NODELIST.BBS");
    // Walks NODELIST.BBS one CRLF-ended line at a time, skipping the two line-end bytes; the blank
    // after each number keeps a node such as 1020 out.
    for (std::size_t at = 0; at < bbs.size();) {
      const std::size_t end = bbs.find("\r\n", at);
      const std::string line = bbs.substr(at, end - at);
      if (line.starts_with("102 ") || line.starts_with("103 ") || line.starts_with("104 ")) lines.push_back(line);
      at = end + 2;
    }
    EXPECT_EQ(lines, c.lines) << c.settings;
    EXPECT_NE(r.out.find(c.dropped), std::string::npos) << c.settings << r.out;
    // Only the third case maps 33600: net 240's host goes to 28800, while 115200 has no baud line
    // and stays capped.
    if (c.settings.find("baud 33600") != std::string::npos) {
      EXPECT_NE(bbs.find("HOST 240 0 28800 "), std::string::npos);
      EXPECT_NE(bbs.find("HOST 241 0 32767 "), std::string::npos);  // 115200 is not mapped
    }
    for (int revision : {5, 6}) expect_compiles(dir, r.out, revision);
  }
}

TEST(NimbxlatTranslate, KeepZonesRegionsAndNets) {
  struct Case {
    std::string settings;
    std::string kept;
    long entries;
  };
  // A net named without a zone, such as 241, takes the own zone 2. Zone 3 alone gives 3 entries,
  // and zones 2 and 3 together give 15 + 3 = 18.
  const Case cases[] = {
      {"keep zone 3\n", "Kept: zone 3\n", 3},
      {"keep region 24\nkeep net 3:100\n", "Kept: region 2:24, net 3:100\n", 15},
      {"keep net 241\n", "Kept: net 2:241\n", 2},
      {"keep zone 2\n", "Kept: zone 2\n", 15},
      {"keep zone 2\nkeep zone 3\n", "Kept: zone 2, zone 3\n", 18},
  };
  {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.061", fixture());
    // The own net 2:250 is not in the list: the run still ends with status 0 and only warns on
    // stderr.
    control(dir, "2:250/1");
    e2e::RunResult r = xlat(dir, {"NODELIST.061"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "NIMBxlat: the own net 2:250 is not in the list\n");
  }
  for (const Case& c : cases) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.061", fixture());
    control(dir, "2:240/1", c.settings);
    e2e::RunResult r = xlat(dir, {"NODELIST.061"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.kept), std::string::npos) << r.out;
    EXPECT_EQ(count_of(r.out, "Entries"), c.entries) << c.settings;
    EXPECT_EQ(r.err, "");
    for (int revision : {5, 6}) expect_compiles(dir, r.out, revision);
  }
}

TEST(NimbxlatTranslate, EveryRealListCompilesInBothRevisions) {
  struct Case {
    std::string file;
    std::string address;
  };
  const Case cases[] = {
      {"nodelists/NODELIST.032", "2:240/1"},  {"nodelists/NODELIST.346", "6:650/1"},
      {"nodediff/fidonet-1996/NODELIST.362", "1:163/1"}, {"nodediff/fidonet-1996/NODELIST.003", "3:640/1"},
      {"nodediff/tqwnet-2025/tqwnet.325", "1337:1/100"}, {"nodediff/tqwnet-2025/tqwnet.002", "1337:1/100"},
      {"nodediff/tqwnet-2026/tqwnet.233", "1337:1/100"},
  };
  for (const Case& c : cases) {
    // A missing real list skips the rest of the test, later lists included.
    if (!scratch::file_exists(data(c.file))) GTEST_SKIP() << "no real nodelist at " << data(c.file);
    scratch::Dir dir;
    control(dir, c.address);
    e2e::RunResult r = xlat(dir, {data(c.file)});
    ASSERT_EQ(r.status, 0) << c.file << r.err;
    EXPECT_NE(r.out.find("CRC verified"), std::string::npos) << c.file;
    // Every real list must yield more than 100 entries and a verified CRC.
    EXPECT_GT(count_of(r.out, "Entries"), 100) << c.file;
    SCOPED_TRACE(c.file);
    for (int revision : {5, 6}) expect_compiles(dir, r.out, revision);
  }
}

TEST(NimbxlatTranslate, RealListKindsAndTheFlagTableLimit) {
  // The 1997 segment: 238 entries, of which 6 Down, 8 Hold, 21 Pvt and 30 hubs.
  const std::string segment = data("nodelists/NODELIST.346");
  if (!scratch::file_exists(segment)) GTEST_SKIP() << "no real nodelist at " << segment;
  scratch::Dir dir;
  control(dir, "6:650/1");
  e2e::RunResult r = xlat(dir, {segment});
  ASSERT_EQ(r.status, 0) << r.err;
  // 238 entries less the 6 Down ones that the default drops.
  EXPECT_EQ(count_of(r.out, "Entries"), 232);
  EXPECT_EQ(count_of(r.out, "Hubs"), 30);
  // Pvt and Hold nodes stay in and are counted among the nodes.
  EXPECT_NE(r.out.find("Nodes         184 (Pvt 21, Hold 8)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Dropped: Down 6, Hold 0, IP-only 0, outside the kept areas 0\n"), std::string::npos);

  // The 1996 world list's zone 1: more entries than the host's flag table; the own
  // region's (19) come first.
  const std::string world = data("nodediff/fidonet-1996/NODELIST.362");
  if (!scratch::file_exists(world)) GTEST_SKIP() << "no real nodelist at " << world;
  scratch::Dir big;
  control(big, "1:124/4115");
  r = xlat(big, {world});
  ASSERT_EQ(r.status, 0) << r.err;
  const long entries = count_of(r.out, "Entries");
  // The flag table stops at 4000 lines, and the summary names how many entries beyond that were
  // left out.
  EXPECT_NE(r.out.find("nodelist.fon: 4000 lines, " + std::to_string(entries - 4000) + " left out"),
            std::string::npos)
      << r.out;
  const std::string fon = scratch::read_file(big / "nodelist.fon");
  // With own address 1:124/4115, region 19's entry is first, and net 124's host appears later,
  // after a CRLF rather than at the start.
  EXPECT_TRUE(fon.starts_with("19 0 1 ")) << fon.substr(0, 80);
  EXPECT_NE(fon.find("\r\n124 0 1 "), std::string::npos);
  for (int revision : {5, 6}) expect_compiles(big, r.out, revision);
}

namespace {

// DDD-DDDD, DDD-DDD-DDDD or D-DDD-DDD-DDDD: the forms NIMBnode -s keeps.
bool looks_national(const std::string& phone) {
  // A phone matches a form when it has the same length, a digit at each D and a dash elsewhere.
  // For example, 123-4567 matches the first form and 1234-567 matches none.
  for (const std::string form : {"DDD-DDDD", "DDD-DDD-DDDD", "D-DDD-DDD-DDDD"}) {
    if (phone.size() != form.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < form.size(); ++i) {
      same = same && (form[i] == 'D' ? phone[i] >= '0' && phone[i] <= '9' : phone[i] == '-');
    }
    if (same) return true;
  }
  return false;
}

// Splits at every separator and keeps empty parts. For example, "a,,b" gives three parts, a
// trailing separator gives an empty last part, and an empty line gives one empty part.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(separator, start);
    parts.push_back(line.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

TEST(NimbxlatTranslate, TheDialTableGivesNationalAndInternationalForms) {
  const std::string world = data("nodediff/fidonet-1996/NODELIST.362");
  if (!scratch::file_exists(world)) GTEST_SKIP() << "no real nodelist at " << world;
  scratch::Dir dir;
  // Numbers starting 1-613- lose that prefix at cost 0. Other numbers starting 1- stay as they are
  // at cost 30, and the rest get 011- in front at cost 100. Unpublished entries cost 500.
  control(dir, "1:163/1",
          "keep zone 1\nkeep zone 2\n"
          "dial 1-613- 0        ; own area: the local number\n"
          "dial 1- 30 1-        ; own country: as it stands\n"
          "dial default 100 011- ; the rest: the international prefix\n"
          "unpublished-cost 500\n");
  e2e::RunResult r = xlat(dir, {world});
  ASSERT_EQ(r.status, 0) << r.err;
  // Net 203 appears in both kept zones; the run warns about it and still succeeds.
  EXPECT_NE(r.err.find("net 203 is listed in zones 1 and 2"), std::string::npos) << r.err;

  // Each node of zones 1 and 2 but the Down ones, in list order, with the phone and cost
  // the rules give.
  std::vector<std::pair<std::string, std::string>> expected;
  // The expected phones and costs are recomputed from the raw list. A phone is dialled only when
  // its entry is not Pvt or Hold and it holds only digits and dashes, at least one digit, and no
  // 000- start. For example, 1-613-123-4567 gives 123-4567 at cost 0, and 44-20-123 gives
  // 011-44-20-123 at cost 100.
  std::string raw = scratch::read_file(world);
  int zone = 0;
  for (std::string line : split(raw, '\n')) {
    // The raw list ends its lines with CRLF, so splitting on LF leaves a CR to strip.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    const std::vector<std::string> f = split(line, ',');
    // The zone is updated before the filter, so a Zone line of zone 1 or 2 is itself expected.
    if (f[0] == "Zone") zone = std::stoi(f[1]);
    if ((zone != 1 && zone != 2) || f[0] == "Down") continue;
    const std::string& phone = f[5];
    const bool dialled = f[0] != "Pvt" && f[0] != "Hold" && phone.find_first_not_of("0123456789-") == std::string::npos &&
                         phone.find_first_of("0123456789") != std::string::npos && !phone.starts_with("000-");
    if (!dialled) expected.push_back({"-Unpublished-", "500"});
    else if (phone.starts_with("1-613-")) expected.push_back({phone.substr(6), "0"});
    else if (phone.starts_with("1-")) expected.push_back({phone, "30"});
    else expected.push_back({"011-" + phone, "100"});
  }
  std::vector<std::pair<std::string, std::string>> written;
  long national = 0;
  std::string host_phone;
  for (const std::string& line : split(scratch::read_file(dir / "NODELIST.BBS"), '\n')) {
    if (line.empty()) continue;
    // Drops the CR and splits on blanks, which works because names and places carry underscores.
    // Once the keyword is removed, w[1] is the cost and w[4] the phone.
    std::vector<std::string> w = split(line.substr(0, line.size() - 1), ' ');
    const bool area = w[0] == "COUNTRY" || w[0] == "REGION" || w[0] == "HOST";
    if (area || w[0] == "HUB") w.erase(w.begin());
    written.push_back({w[4], w[1]});
    // An unpublished entry is judged by the phone of the last COUNTRY, REGION or HOST line above
    // it.
    if (area) host_phone = w[4];
    national += looks_national(w[4] == "-Unpublished-" ? host_phone : w[4]);
  }
  // Same count and the same order entry by entry, so a missing or reordered entry is reported by
  // its index.
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], expected[i]) << "entry " << i;
  // More than 1000 national forms, so the -s count below has substance.
  EXPECT_GT(national, 1000);

  // NIMBnode -s keeps exactly the national forms, -o the rest.
  e2e::RunResult s = e2e::run_in(dir.path, "NIMBnode", {"-s", "-f"});
  e2e::RunResult o = e2e::run_in(dir.path, "NIMBnode", {"-o", "-f"});
  EXPECT_EQ(count_of(s.out, "Entries"), national);
  EXPECT_EQ(count_of(o.out, "Entries"), static_cast<long>(written.size()) - national);
}
