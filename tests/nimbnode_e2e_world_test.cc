// NIMBnode against a real nodelist: the start of a 1997 zone segment, read in place from the
// shared data, translated here into NODELIST.BBS and nodelist.fon, compiled by both revisions.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/nimbnode_e2e.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

using encode::i16_at;
using encode::text_at;
using nimbnode_e2e::kBanner;
using nimbnode_e2e::nimbnode;
using nimbnode_e2e::stats;

namespace {

// One raw entry: keyword,number,name,city,sysop,phone,baud,flags...
struct RawEntry {
  std::string keyword;
  std::vector<std::string> fields;
};

// The segment's first 75 lines: its zone, its region and the first nets with their hubs.
std::string nodelist_path() { return e2e::shared_data_dir() + "/nodelists/NODELIST.346"; }
constexpr int kLinesRead = 75;

std::vector<RawEntry> raw_entries() {
  std::vector<RawEntry> entries;
  std::istringstream in(scratch::read_file(nodelist_path()));
  std::string line;
  for (int n = 0; n < kLinesRead && std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    RawEntry e;
    std::istringstream parts(line);
    std::string part;
    std::getline(parts, e.keyword, ',');
    while (std::getline(parts, part, ',')) e.fields.push_back(part);
    entries.push_back(e);
  }
  return entries;
}

// What a translator writes: the keywords this system knows, "node cost baud name phone
// city" after them; and a flag table line per node with its flags joined by commas.
void translate(const std::vector<RawEntry>& entries, std::string* bbs, std::string* fon) {
  const std::map<std::string, std::string> keywords = {
      {"Zone", "COUNTRY "}, {"Region", "REGION "}, {"Host", "HOST "}, {"Hub", "HUB "}};
  std::string net = "0";
  for (const RawEntry& e : entries) {
    auto k = keywords.find(e.keyword);
    const std::string& number = e.fields[0];
    if (e.keyword == "Zone" || e.keyword == "Region" || e.keyword == "Host") net = number;
    const std::string node = e.keyword == "Hub" || k == keywords.end() ? number : "0";
    *bbs += (k == keywords.end() ? "" : k->second) + number + " 0 " + e.fields[5] + " " + e.fields[1] + " " +
            e.fields[4] + " " + e.fields[2] + "\r\n";
    std::string flags;
    for (std::size_t i = 6; i < e.fields.size(); ++i) flags += (i > 6 ? "," : "") + e.fields[i];
    *fon += net + " " + node + " 0 " + e.fields[5] + " 0 " + e.fields[3] + " " + flags + "\r\n";
  }
}

}  // namespace

TEST(NimbnodeWorld, ARealZoneSegmentCompilesInBothRevisions) {
  if (!scratch::file_exists(nodelist_path())) GTEST_SKIP() << "no real nodelist at " << nodelist_path();
  const std::vector<RawEntry> entries = raw_entries();
  std::string bbs, fon;
  translate(entries, &bbs, &fon);
  int hubs = 0, hosts = 0, regions = 0, zones = 0;
  for (const RawEntry& e : entries) {
    hubs += e.keyword == "Hub";
    hosts += e.keyword == "Host";
    regions += e.keyword == "Region";
    zones += e.keyword == "Zone";
  }
  ASSERT_EQ(entries.size(), 56u);
  const int n = static_cast<int>(entries.size());

  for (int revision : {5, 6}) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.BBS", bbs);
    scratch::write_file(dir / "nodelist.fon", fon);
    e2e::RunResult r = nimbnode(dir, {"-f"}, revision);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("Can't"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(stats(n, hubs, hosts, regions, zones, 0))) << r.out;

    const std::size_t size = revision == 6 ? 128 : 108;
    const std::string idx = scratch::read_file(dir / "NODELIST.IDX");
    const std::string sys = scratch::read_file(dir / "NODELIST.SYS");
    ASSERT_EQ(idx.size(), 4u * (n + 1));
    ASSERT_EQ(sys.size(), size * (n + 1));
    for (int i = 1; i <= n; ++i) {
      const std::string rec = sys.substr(i * size, size);
      EXPECT_EQ(idx.substr(i * 4, 4), rec.substr(0, 4)) << i;
      std::string name = entries[i - 1].fields[1];
      for (char& c : name) c = c == '_' ? ' ' : c;
      EXPECT_EQ(text_at(rec, 8, size == 128 ? 35 : 20), name.substr(0, revision == 6 ? 33 : 18)) << i;
    }

    // 650/600 is private: it gets its host's phone, and in revision 6 the hub before it.
    const std::string pvt = sys.substr(21 * size, size);
    EXPECT_EQ(i16_at(pvt, 0), 600);
    EXPECT_EQ(i16_at(pvt, 2), 650);
    EXPECT_EQ(text_at(pvt, revision == 6 ? 43 : 28, 40), "86-10-6838-2962");
    const std::string cut = sys.substr(19 * size, size);  // TechDong_Programmer's_BBS
    EXPECT_EQ(text_at(cut, 8, 35), revision == 6 ? "TechDong Programmer's BBS" : "TechDong Programme");
    if (revision == 6) {
      EXPECT_EQ(i16_at(pvt, 122), 30);
      EXPECT_EQ(i16_at(pvt, 126), 0x10);
      const std::string zone = sys.substr(1 * size, size);
      EXPECT_EQ(i16_at(zone, 0), -2);
      EXPECT_EQ(i16_at(zone, 126), 0x40);  // XA,CM,...
      const std::string hold = sys.substr(5 * size, size);  // Hold,1 under Hub,100 of net 650
      EXPECT_EQ(i16_at(hold, 0), 1);
      EXPECT_EQ(i16_at(hold, 122), 100);
      EXPECT_EQ(i16_at(hold, 126), 0x40);
    }
  }
}

TEST(NimbnodeWorld, PhoneFiltersOnRealNumbers) {
  if (!scratch::file_exists(nodelist_path())) GTEST_SKIP() << "no real nodelist at " << nodelist_path();
  std::string bbs, fon;
  translate(raw_entries(), &bbs, &fon);
  // Every phone of the segment is international: -s keeps none, -o keeps all.
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.BBS", bbs);
  e2e::RunResult r = nimbnode(dir, {"-s", "-f"});
  EXPECT_TRUE(r.out.ends_with(stats(0, 6, 4, 1, 1, 56))) << r.out;
  EXPECT_EQ(scratch::read_file(dir / "NODELIST.SYS").size(), 108u);
  r = nimbnode(dir, {"-o", "-f", "-h"});
  EXPECT_TRUE(r.out.ends_with(stats(50, 6, 4, 1, 1, 6))) << r.out;
  EXPECT_EQ(scratch::read_file(dir / "OVERSEAS.SYS").size(), 51u * 108);
  EXPECT_TRUE(r.out.starts_with(kBanner));
}
