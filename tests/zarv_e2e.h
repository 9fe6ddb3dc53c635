// Zarv's end-to-end tests: a node in a scratch directory, Zarv's banner and settings, and the
// parts of a run's output.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace zarv_e2e {

// The progress text of one message number: "\r%-4d ".
inline std::string num(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "\r%-4d ", number);
  return text;
}

// A message to NET/NODE with the text given.
inline encode::Message to(int net, int node, std::string text) {
  encode::Message m;
  m.dest = {net, node};
  m.text = std::move(text);
  return m;
}

// Zarv's banner and the settings print-out of a run.
inline const std::string kBanner = "Zarv [1.04]\r\n\n";

struct Shown {
  std::string info, messages, holding, control;
  char tag = 0;
  bool convert = true, normalize = false, forward = true;
};

inline std::string settings_text(const Shown& s) {
  std::string out;
  if (s.tag) out += std::string("Zarv processing schedule '") + s.tag + "' with\r\n";
  out += "Info file:     " + s.info + "\r\n";
  out += "Message path:  " + s.messages + "\r\n";
  out += "Holding area:  " + s.holding + "\r\n";
  out += "Control file:  " + s.control + "\r\n";
  out += std::string("Zarv will ") + (s.convert ? "" : "not ") + "convert dates to Fido<tm> format\r\n";
  out += std::string("Zarv will ") + (s.normalize ? "" : "not ") + "normalize the holding area first\r\n";
  out += std::string("Zarv will ") + (s.forward ? "" : "not ") + "forward messages for other systems\r\n";
  return out;
}

// A node in a scratch directory: the parameter file "node.prm", the message path "net"
// and the holding area "out"; Zarv runs there with relative paths.
struct Node {
  scratch::Dir dir;
  Node(const std::vector<encode::Address>& own = {{100, 1}}) {
    scratch::write_file(dir / "node.prm", encode::parameter_file(own));
    scratch::make_dir(dir / "net");
    scratch::make_dir(dir / "out");
  }
  void message(int number, const encode::Message& m) const {
    scratch::write_file(dir / ("net/" + std::to_string(number) + ".MSG"), encode::stored_message(m));
  }
  std::string msg(int number) const { return scratch::read_file(dir / ("net/" + std::to_string(number) + ".MSG")); }
  std::string out(const std::string& name) const { return scratch::read_file(dir / ("out/" + name)); }
  e2e::RunResult run(std::vector<std::string> extra = {}, bool unprivileged = false) const {
    std::vector<std::string> args = {"-inode.prm", "-mnet", "-hout"};
    args.insert(args.end(), extra.begin(), extra.end());
    return e2e::run_in(dir.path, "Zarv", args, unprivileged);
  }
  // The start of a run's output with the node's settings.
  std::string head(bool forward = true, bool convert = true) const {
    Shown s{"Node.Prm", "Net/", "Out/", "", 0, convert, false, forward};
    return kBanner + settings_text(s);
  }
};

// What a run printed after its settings, without the message scan's line.
inline std::string shown(const e2e::RunResult& r) {
  const std::string settings_end = "forward messages for other systems\r\n";
  std::size_t at = r.out.find(settings_end);
  if (at == std::string::npos) return "<no settings in: " + r.out + ">";
  std::string rest = r.out.substr(at + settings_end.size());
  std::size_t scan = rest.find("No messages (");
  if (scan != std::string::npos) rest.erase(scan, rest.find(')', scan) + 1 - scan);
  return rest;
}

// Standard error without the one line that warns about a relative holding area: these
// tests run Zarv in its node's directory with relative paths on purpose.
inline std::string errors(const e2e::RunResult& r) {
  const std::string warning = "Zarv: the holding area ";
  const std::string err = r.err;
  if (err.rfind(warning, 0) != 0 || err.find(" is a relative path: ") == std::string::npos) return err;
  return err.substr(err.find('\n') + 1);
}

// The holding path as Zarv prints it (title-cased).
inline std::string holding_shown(const e2e::RunResult& r) {
  const std::string label = "Holding area:  ";
  std::size_t at = r.out.find(label);
  if (at == std::string::npos) return "";
  at += label.size();
  return r.out.substr(at, r.out.find('\r', at) - at);
}

}  // namespace zarv_e2e
