// Zarv meets packets written by other software: mail packed for a node whose packet another
// program made goes after that packet's messages, and route merges such packets whole.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

namespace {

// Real packets made by other software, kept beside the project.
std::string real_packet_dir() { return e2e::shared_data_dir() + "/packets"; }

std::vector<std::string> real_packets() {
  std::vector<std::string> names;
  for (const std::string& name : scratch::list_dir(real_packet_dir())) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") names.push_back(name);
  }
  return names;
}

// The packet up to its end marker, found by walking its messages.
std::string messages_of(const std::string& packet) { return packet.substr(0, encode::messages_end(packet)); }

}  // namespace

TEST(ZarvWorld, PackingContinuesPacketsOfOtherSoftware) {
  const std::vector<std::string> names = real_packets();
  if (names.empty()) GTEST_SKIP() << "no real packets in " << real_packet_dir();
  for (const std::string& name : names) {
    const std::string theirs = scratch::read_file(real_packet_dir() + "/" + name);
    zarv_e2e::Node n;
    scratch::write_file(n.dir / "out/00c80002.OUT", theirs);
    encode::Message m;
    m.orig = {100, 1};
    m.dest = {200, 2};
    n.message(1, m);
    e2e::RunResult r = n.run();
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(n.out("00c80002.OUT"), messages_of(theirs) + encode::packed_message(m) + encode::kEnd) << name;
  }
}

TEST(ZarvWorld, RouteAppendsPacketsOfOtherSoftwareWhole) {
  const std::vector<std::string> names = real_packets();
  if (names.empty()) GTEST_SKIP() << "no real packets in " << real_packet_dir();
  zarv_e2e::Node n;
  std::string expected;
  int node = 1;
  for (const std::string& name : names) {
    const std::string theirs = scratch::read_file(real_packet_dir() + "/" + name);
    char file[32];
    std::snprintf(file, sizeof file, "00c8%04x.OUT", node++);
    scratch::write_file(n.dir / ("out/" + std::string(file)), theirs);
    expected += messages_of(theirs).substr(encode::kPacketHeaderSize);
  }
  scratch::write_file(n.dir / "route.ctl", "route\n");
  e2e::RunResult r = n.run({"-croute.ctl"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), std::vector<std::string>{"00c80000.OUT"});
  EXPECT_EQ(encode::packet_body(n.out("00c80000.OUT")), expected + encode::kEnd);
}
