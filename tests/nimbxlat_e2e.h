// NIMBxlat's end-to-end tests: runs in a scratch directory, the real lists read in place,
// the summary's counts and NIMBnode's statistics.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/scratch.h"

namespace nimbxlat_e2e {

// A file of the real data, read in place.
inline std::string data(const std::string& relative) { return e2e::shared_data_dir() + "/" + relative; }

// Runs NIMBxlat in the directory.
inline e2e::RunResult xlat(const scratch::Dir& dir, const std::vector<std::string>& args) {
  return e2e::run_in(dir.path, "NIMBxlat", args);
}

// A control file NIMBXLAT.CTL in the directory: the address line, then the lines given.
inline void control(const scratch::Dir& dir, const std::string& address, const std::string& more = "") {
  scratch::write_file(dir / "NIMBXLAT.CTL", "address " + address + "\n" + more);
}

// The number after a label at the start of a line ("Entries     12" gives 12), in NIMBxlat's
// summary or NIMBnode's statistics; -1 when there is none.
inline long count_of(const std::string& out, const std::string& label) {
  std::size_t at = 0;
  while ((at = out.find(label, at)) != std::string::npos) {
    if (at == 0 || out[at - 1] == '\n' || out[at - 1] == '\r') {
      long value = -1;
      if (std::sscanf(out.c_str() + at + label.size(), " %ld", &value) == 1) return value;
    }
    at += label.size();
  }
  return -1;
}

inline const std::vector<std::string> kCountLabels = {"Entries", "Hubs", "Nets", "Regions", "Countries"};

// Compiles the directory's NODELIST.BBS with NIMBnode of the revision and checks its
// statistics against NIMBxlat's summary: the same five counts and Skipped 0; in revision 6,
// a missing nodelist.fon entry only for each line the summary says was left out.
inline void expect_compiles(const scratch::Dir& dir, const std::string& summary, int revision) {
  e2e::RunResult r = e2e::run_in(dir.path, revision == 6 ? "NIMBnode-rev6" : "NIMBnode", {"-f"});
  std::string out = r.out;
  for (char& c : out) c = c == '\r' ? '\n' : c;
  EXPECT_EQ(r.status, 0) << out;
  for (const std::string& label : kCountLabels) {
    EXPECT_EQ(count_of(out, label), count_of(summary, label)) << label << " in revision " << revision;
  }
  EXPECT_EQ(count_of(out, "Skipped"), 0) << "revision " << revision;
  std::size_t missing = 0;
  for (std::size_t at = 0; (at = out.find("Can't find a nodelist.fon entry", at)) != std::string::npos; ++at) ++missing;
  const std::size_t left_out_at = summary.find(" left out");
  std::size_t left_out = 0;
  if (left_out_at != std::string::npos) {
    std::sscanf(summary.c_str() + summary.rfind(", ", left_out_at) + 2, "%zu", &left_out);
  }
  EXPECT_EQ(missing, revision == 6 ? left_out : 0) << "revision " << revision;
  EXPECT_EQ(out.find("Can't figure out meaning"), std::string::npos);
}

}  // namespace nimbxlat_e2e
