// NIMBdump end to end on the compiled nodelist: records as the host reads them, and an
// index and records that do not belong together.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/nimbdump_e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace {

// True when part occurs anywhere in text; the checks look for lines and phrases inside the report
// rather than comparing the whole output.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Three nodes of net 261. The encoders add a header record, so a revision 5 file of them is 4
// records of 108 bytes, 432 in all. The second node's baud -27136 is 38400 wrapped into a signed
// 16-bit number (38400 - 65536). Its city holds a NUL followed by "!secret", and the explicit
// length 12 keeps the bytes after that NUL. The report reads them as the city "Town" and a
// password.
const std::vector<encode::NodeRecord> kNodes = {
    {0, 261, 0, 9600, "Host", "1-555-0100", "City", 0, 0},
    {20, 261, 5, -27136, "Fast", "1-555-0120", std::string("Town\0!secret", 12), 0, 0},
    {21, 261, 0, 2400, "Slow", "1-555-0121", "Town", 0, 0},
};

}  // namespace

TEST(NimbdumpNodelist, AnIndexAndRecordsThatDoNotBelongTogether) {
  // Differs from kNodes only in the third node's number, 22 for 21. So its index first disagrees
  // with the records at entry 3, offset 12; entries lie 4 bytes apart.
  std::vector<encode::NodeRecord> other = kNodes;
  other[2].node = 22;
  struct Case {
    const char* what;
    std::string sys, idx;
    int status;
    const char* says;
  };
  const std::string sys = encode::record_file(5, kNodes);
  // The numbers behind the expected texts. Cutting 8 bytes leaves 424 = 3 × 108 + 100, so 100
  // bytes follow the last whole record. Dropping the first 108 bytes removes the header but leaves
  // 324 bytes, still a multiple of 108, so the size still says revision 5. The short index counts
  // its header entry plus two more, 3 against the file's 4 records.
  const Case cases[] = {
      {"a pair", sys, encode::index_file(5, kNodes), 0, "  verdict: well-formed\n"},
      {"another list's index", sys, encode::index_file(5, other), 1,
       "problem: nodelist.idx entry 3 at offset 12 says 261/22, its record says 261/21: the two files do not belong "
       "together\n"},
      {"an index one entry short", sys, encode::index_file(5, {kNodes[0], kNodes[1]}), 1,
       "problem: nodelist.idx holds 3 entries and NODELIST.SYS 4 records: the two files do not belong together\n"},
      {"the other revision's index", sys, encode::index_file(6, kNodes), 1,
       "problem: nodelist.idx is of revision 6 and NODELIST.SYS of revision 5: the two files do not belong together\n"},
      {"a record cut off", sys.substr(0, sys.size() - 8), encode::index_file(5, kNodes), 1,
       "problem: a record cut off at offset 424: 100 bytes after the last whole record\n"},
      {"no header record", sys.substr(108), encode::index_file(5, kNodes), 1,
       "problem: no header record at offset 0 (node 5 or 6, net -1, \"! Rev.5\" or \"! Rev.6\"): revision 5 told by the "
       "size\n"},
      {"no index", sys, "", 0, "  no index file NODELIST.IDX beside it: the host needs both\n"},
  };
  // Each case runs in a fresh directory, so no file of one case lingers into the next. An empty
  // idx leaves the index out entirely, which still ends with status 0.
  for (const Case& c : cases) {
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.SYS", c.sys);
    if (!c.idx.empty()) scratch::write_file(dir / "nodelist.idx", c.idx);  // found in any letter case
    // Only the record file is named; the dump finds the index beside it on its own.
    const e2e::RunResult r = nimbdump_e2e::dump(dir.path, {"NODELIST.SYS"});
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
    EXPECT_TRUE(has(r.out, c.says)) << c.what << "\n" << r.out;
  }
}

TEST(NimbdumpNodelist, RecordsAsTheHostReadsThem) {
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.SYS", encode::record_file(5, kNodes));
  scratch::write_file(dir / "NODELIST.IDX", encode::index_file(5, kNodes));
  scratch::write_file(dir / "OVERSEAS.SYS", encode::record_file(6, {{21, 261, 3, 2400, "Hub", "44-1", "London", 20, 0x0041}}));
  scratch::write_file(dir / "OVERSEAS.IDX", encode::index_file(6, {{21, 261, 0, 0, "", "", "", 0, 0}}));
  e2e::RunResult r = nimbdump_e2e::dump(dir.path, {"NODELIST.SYS", "OVERSEAS.SYS"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Record 2 starts at 2 × 108 = 216. Without -p the password is only said to be present, and the
  // city ends at its NUL.
  EXPECT_TRUE(has(r.out, "record 2 at offset 216: 261/20 node, name \"Fast\", phone \"1-555-0120\", city \"Town\", cost 5, "
                         "baud -27136 (a wrapped number: 38400 as written)\n    password present\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "record 1 at offset 108: 261/0 host of net 261,")) << r.out;
  EXPECT_TRUE(has(r.out, "OVERSEAS.SYS: nodelist records, revision 6 (128-byte records), 256 bytes, 2 records\n")) << r.out;
  EXPECT_TRUE(has(r.out, "    hub 20, listed cost 3, flags HUB CM\n")) << r.out;
  EXPECT_FALSE(has(r.out, "secret"));
  // -p shows the password, and -a looks up one node through the index: entry 2 at offset 8 leads
  // to the record at 216. No other record is listed.
  r = nimbdump_e2e::dump(dir.path, {"-p", "-a261/20", "NODELIST.SYS"});
  EXPECT_TRUE(has(r.out, "  261/20: NODELIST.IDX entry 2 at offset 8, record at offset 216 of NODELIST.SYS\n")) << r.out;
  EXPECT_TRUE(has(r.out, "    password \"secret\"\n")) << r.out;
  EXPECT_FALSE(has(r.out, "record 3")) << r.out;
}

TEST(NimbdumpNodelist, TheNodelistDirectorySaysWhetherEachPairBelongsTogether) {
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.SYS", encode::record_file(5, kNodes));
  scratch::write_file(dir / "NODELIST.IDX", encode::index_file(5, kNodes));
  scratch::write_file(dir / "NODELIST.BBS", "HOST 261 0 9600 Host 1-555-0100 City\r\n");
  e2e::RunResult r = nimbdump_e2e::dump(dir.path, {"."});
  EXPECT_EQ(r.status, 0) << r.out;
  // Compared whole: 432 bytes are 4 records of 108, and the index count leaves out the header's
  // entry. Any line about NODELIST.BBS or about the directory itself would fail this check.
  EXPECT_EQ(r.out, "./NODELIST.SYS: nodelist records, revision 5 (108-byte records), 432 bytes, 4 records\n"
                   "  index NODELIST.IDX: 16 bytes\n"
                   "  NODELIST.SYS and NODELIST.IDX belong together: 3 entries (the header record not counted)\n"
                   "  verdict: well-formed\n");
  // A run of the compiler stopped between its two files: the new record file beside the old
  // index, and the record of the replacement that the next run finishes.
  std::vector<encode::NodeRecord> more = kNodes;
  more.push_back({22, 261, 0, 2400, "New", "1-555-0122", "Town", 0, 0});
  // The new four-node record file now sits beside the old three-node index. The empty swap file
  // marks the replacement as stopped.
  scratch::write_file(dir / "NODELIST.SYS", encode::record_file(5, more));
  scratch::write_file(dir / "NODELIST.SYS.swap", "");
  r = nimbdump_e2e::dump(dir.path, {"."});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.out, "  NODELIST.SYS and NODELIST.IDX do not belong together: 4 entries (the header record not "
                         "counted)\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "  problem: a replacement of the pair was stopped between its files (NODELIST.SYS.swap is "
                         "there): the files may not belong together until the next NIMBnode -f finishes it\n"))
      << r.out;
}
