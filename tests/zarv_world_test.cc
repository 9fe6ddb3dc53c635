// Zarv meets packets written by other software: mail packed for a node whose packet another
// program made goes after that packet's messages, and route merges such packets whole.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/zarv_fixtures.h"

namespace {

// Real packets made by other software, kept beside the project (or where NIMB_SHARED_DIR says).
std::string real_packet_dir() {
  const char* shared = std::getenv("NIMB_SHARED_DIR");
  return (shared ? std::string(shared) : std::string(NIMB_SOURCE_DIR) + "/../shared") + "/data/packets";
}

std::vector<std::string> real_packets() {
  std::vector<std::string> names;
  if (DIR* d = opendir(real_packet_dir().c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The packet up to its end marker, found by walking its messages (header, then messages of
// type 2 with their fixed part and five NUL-ended texts, then two zero bytes).
std::string messages_of(const std::string& packet) {
  std::size_t at = 58;
  while (at + 2 <= packet.size() && !(packet[at] == 0 && packet[at + 1] == 0)) {
    at += 14;
    for (int text = 0; text < 5 && at < packet.size(); ++text) at = packet.find('\0', at) + 1;
  }
  return packet.substr(0, at);
}

}  // namespace

TEST(ZarvWorld, PackingContinuesPacketsOfOtherSoftware) {
  const std::vector<std::string> names = real_packets();
  if (names.empty()) GTEST_SKIP() << "no real packets in " << real_packet_dir();
  for (const std::string& name : names) {
    const std::string theirs = e2e::read_file(real_packet_dir() + "/" + name);
    zarv::Node n;
    e2e::write_file(n.dir / "out/00c80002.OUT", theirs);
    zarv::Message m;
    m.orig = {100, 1};
    m.dest = {200, 2};
    n.message(1, m);
    e2e::RunResult r = n.run();
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(n.out("00c80002.OUT"), messages_of(theirs) + zarv::packed_message(m) + zarv::kEnd) << name;
  }
}

TEST(ZarvWorld, RouteAppendsPacketsOfOtherSoftwareWhole) {
  const std::vector<std::string> names = real_packets();
  if (names.empty()) GTEST_SKIP() << "no real packets in " << real_packet_dir();
  zarv::Node n;
  std::string expected;
  int node = 1;
  for (const std::string& name : names) {
    const std::string theirs = e2e::read_file(real_packet_dir() + "/" + name);
    char file[32];
    std::snprintf(file, sizeof file, "00c8%04x.OUT", node++);
    e2e::write_file(n.dir / ("out/" + std::string(file)), theirs);
    expected += messages_of(theirs).substr(58);
  }
  e2e::write_file(n.dir / "route.ctl", "route\n");
  e2e::RunResult r = n.run({"-croute.ctl"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::list_dir(n.dir / "out"), std::vector<std::string>{"00c80000.OUT"});
  EXPECT_EQ(zarv::packet_body(n.out("00c80000.OUT")), expected + zarv::kEnd);
}
