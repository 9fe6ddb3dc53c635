// NIMBnode's end-to-end tests: the banner, the statistics lines and runs in a directory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/scratch.h"

namespace nimbnode_e2e {

inline const std::string kBanner =
    "NIMBnode [1.4.4] nodelist compiler for Nimb-Board; made by the Nimb node tools team.\r\n";

inline std::string stats(int entries, int hubs, int nets, int regions, int countries, int skipped) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "Entries     %5d\r\nHubs        %5d\r\nNets        %5d\r\nRegions     %5d\r\n"
                "Countries   %5d\r\nSkipped     %5d\r\n",
                entries, hubs, nets, regions, countries, skipped);
  return buf;
}

// Runs NIMBnode built for the revision (5 or 6) in the directory.
inline e2e::RunResult nimbnode(const scratch::Dir& dir, const std::vector<std::string>& args, int revision = 5,
                               bool unprivileged = false) {
  return e2e::run_in(dir.path, revision == 6 ? "NIMBnode-rev6" : "NIMBnode", args, unprivileged);
}

}  // namespace nimbnode_e2e
