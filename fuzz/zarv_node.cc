// A node for the mail manager's fuzz targets.
#include "fuzz/zarv_node.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/dosfs.h"
#include "fido/packet.h"
#include "fido/parameter_file.h"
#include "fido/stored_message.h"
#include "fuzz/harness.h"

namespace fuzz {
namespace {

using fido::NodeAddress;

std::string u16(int v) {
  return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}

std::string parameter_file() {
  std::string file(fido::kParameterFileSize, '\0');
  file[0] = static_cast<char>(fido::kParamVersion);
  file.replace(fido::kOwnTableOffset, 4, u16(5) + u16(100));      // 100/5, the primary address
  file.replace(fido::kOwnTableOffset + 4, 4, u16(6) + u16(100));  // 100/6
  return file;
}

std::string stored_message(NodeAddress to, std::uint16_t attributes, const std::string& subject,
                           bool numeric_date = false) {
  fido::StoredFields f;
  f.from = "Sysop";
  f.to = "Someone";
  f.subject = subject;
  f.date = numeric_date ? "3-15-88 14:05:09" : "15 Mar 88  14:05:09";
  f.numeric_date = numeric_date;
  f.orig = NodeAddress{100, 5};
  f.dest = to;
  f.attributes = attributes;
  const fido::StoredHeader h = fido::make_stored_header(f);
  return std::string(h.raw.begin(), h.raw.end()) + "Text of the message.\r" + std::string(1, '\0');
}

std::string packed_message(NodeAddress from, NodeAddress to, const std::string& text) {
  return u16(2) + u16(from.node) + u16(to.node) + u16(from.net) + u16(to.net) + u16(0) + u16(0) +
         "15 Mar 88  14:05:09" + std::string(1, '\0') + "Someone" + std::string(1, '\0') + "Sysop" +
         std::string(1, '\0') + "Hello" + std::string(1, '\0') + text + std::string(1, '\0');
}

std::string packet(NodeAddress to, int messages) {
  std::string p = u16(5) + u16(to.node) + u16(1988) + u16(2) + u16(15) + u16(14) + u16(5) + u16(9) + u16(0) +
                  u16(2) + u16(100) + u16(to.net) + std::string(1, '\5') + std::string(33, '\0');
  for (int k = 0; k < messages; ++k) p += packed_message({100, 5}, to, "Message " + std::to_string(k) + ".\r");
  return p + std::string(2, '\0');
}

void set_age(const std::string& path, long seconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  utimes(path.c_str(), times);
}

}  // namespace

ZarvNode lay_out_zarv_node(const NamedFiles& messages, const NamedFiles& holding) {
  ZarvNode node;
  node.root = fresh_dir("zarv");
  node.messages = node.root + "net/";
  node.holding = node.root + "out/";
  for (const char* dir : {"net", "out", "files", "out/00640010.OUT"}) {
    std::filesystem::create_directory(node.root + dir);
  }
  write_file(node.root + "NODE.PRM", parameter_file());
  write_file(node.root + "files/readme.txt", "Read me.\r\n");
  write_file(node.root + "files/RULES.TXT", "Rules.\r\n");

  // Messages every node has: normal, crash, hold, a file attach, a file request.
  write_file(node.messages + "1.MSG", stored_message({200, 1}, 0, "Hello"));
  write_file(node.messages + "3.MSG", stored_message({100, 1}, fido::kAttrCrash, "Crash", true));
  write_file(node.messages + "4.MSG", stored_message({300, 7}, fido::kAttrHoldForPickup, "Hold"));
  write_file(node.messages + "5.MSG", stored_message({100, 2}, fido::kAttrFileAttached | fido::kAttrLocal,
                                                     "files/readme.txt files/*.TXT"));
  write_file(node.messages + "6.MSG", stored_message({100, 3}, fido::kAttrFileRequest, "FILES,secret NODELIST"));
  for (const auto& [name, bytes] : messages) write_file(node.messages + name, bytes);

  const std::string& h = node.holding;
  // Packets of every flavour, of nodes of three nets and a host.
  write_file(h + "00640001.OUT", packet({100, 1}, 2));
  write_file(h + "00640002.CUT", packet({100, 2}, 1));
  write_file(h + "00640003.HUT", packet({100, 3}, 1));
  write_file(h + "00640004.DUT", packet({100, 4}, 3));
  write_file(h + "00c80001.OUT", packet({200, 1}, 1));
  write_file(h + "00c80002.OUT", packet({200, 2}, 2));
  write_file(h + "00c80000.OUT", packet({200, 0}, 1));
  write_file(h + "012c0007.OUT", packet({300, 7}, 1));
  write_file(h + "012c0008.out", packet({300, 8}, 1));
  write_file(h + "0001000a.OUT", packet({1, 10}, 1));
  // A packet cut off in a message, an empty file, one shorter than a header, one that is no
  // packet of this kind.
  const std::string cut = packet({100, 7}, 2);
  write_file(h + "00640007.OUT", cut.substr(0, cut.size() - 9));
  write_file(h + "00640008.OUT", "");
  write_file(h + "00640009.CUT", "short");
  write_file(h + "012c0009.OUT", std::string(58, 'H') + "\x07\x00 not a packed message" + std::string(2, '\0'));
  // Attach lists of every flavour and a request list.
  write_file(h + "00640001.FLO", node.root + "files/readme.txt\n#" + node.root + "files/RULES.TXT\n");
  write_file(h + "00640002.CLO", "^" + node.root + "files/readme.txt\n");
  write_file(h + "00640003.HLO", node.root + "files/RULES.TXT");
  write_file(h + "00640004.DLO", "");
  write_file(h + "00c80001.FLO", node.root + "files/readme.txt\n");
  write_file(h + "00640001.REQ", "FILES !secret\r\nNODELIST\r\n");
  // No-send names of a packet and a list, and of a crash packet.
  write_file(h + "0064000b.NOT", packet({100, 11}, 1));
  write_file(h + "0064000b.NFO", node.root + "files/readme.txt\n");
  write_file(h + "012c0007.NCT", packet({300, 7}, 1));
  write_file(h + "00640001.NOT", packet({100, 1}, 1));
  // Mail archives: one with bytes, one truncated after sending.
  write_file(h + "00000001.MO0", "not really an archive");
  write_file(h + "00000002.MO1", "");
  // Busy flags: 100/3 is the mailer's now; 100/4's was left long ago.
  write_file(h + "00640003.bsy", "4242\n");
  write_file(h + "00640004.bsy", "4243\n");
  set_age(h + "00640004.bsy", 13 * 60 * 60);
  // A merge of 200/2's packet into its host's that a stopped run left half-done, a record that
  // is not whole, temporaries and a bundle packet.
  write_file(h + "00c80002.OUT.merge", "P 00c80000.OUT " + std::to_string(packet({200, 0}, 1).size() - 2) + "\n");
  write_file(h + "00640002.CUT.merge", "P 00640001.OU");
  write_file(h + "00640001.OUT.4242.tmp", packet({100, 1}, 1));
  write_file(h + "00640005.FLO.77.tmp", "half");
  write_file(h + "0A0B0C0D.PKT", packet({100, 1}, 1));
  write_file(node.root + "0A0B0C0E.PKT", packet({100, 2}, 1));
  // Names that are none of the above.
  write_file(h + "readme.txt", "Not mail.\n");
  write_file(h + "0064000.OUT", packet({100, 0}, 1));
  write_file(h + "zzzzzzzz.OUT", packet({100, 0}, 1));
  for (const auto& [name, bytes] : holding) write_file(h + name, bytes);
  return node;
}

void set_up_zarv_state(const ZarvNode& node, zarv::ZarvState* state) {
  zarv::Settings& s = state->settings;
  s.info_file = node.root + "NODE.PRM";
  s.message_path = node.messages;
  s.holding_area = node.holding;
  if (fido::read_parameter_file(s.info_file, &state->params) != fido::ParameterRead::ok) {
    fail("the node's parameter file cannot be read");
  }
}

void check_zarv_leftovers(const ZarvNode& node) {
  const std::string own_suffix = "." + std::to_string(getpid()) + ".tmp";
  for (const std::string& name : dos::find_files(node.holding + "*" + own_suffix)) {
    fail("a temporary file of this run was left: " + name);
  }
  const std::string own_flag = std::to_string(getpid());
  for (const std::string& name : dos::find_files(node.holding + "*.bsy")) {
    if (read_file(node.holding + name).rfind(own_flag, 0) == 0) fail("a busy flag of this run was left: " + name);
  }
}

void find_programs_beside(const char* argv0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::canonical(std::filesystem::path(argv0), error);
  if (error) return;
  const std::filesystem::path beside = self.parent_path();
  std::string value = beside.string();
  // The fuzz build's plain programs, started faster than its instrumented ones.
  if (std::filesystem::is_directory(beside / "plain", error)) value = (beside / "plain").string() + ":" + value;
  const char* path = std::getenv("PATH");
  if (path && *path) value += ":" + std::string(path);
  setenv("PATH", value.c_str(), 1);
}

}  // namespace fuzz
