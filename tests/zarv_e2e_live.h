// Zarv beside a mailer and other runs: a node 100/5 whose holding area the tests plant busy
// flags in, with an ARCA first on PATH that the test gives (one that records and archives,
// or one that waits for the test's word, so that a run is held in its middle).
#pragma once

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "tests/arc_support.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

namespace zarv_live {

using Files = std::vector<std::string>;

inline std::string hex4(int v) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(v & 0xffff));
  return text;
}

// The mailer's busy flag of a node: "%04x%04x.bsy" in lower case.
inline std::string flag_name(int net, int node) { return hex4(net) + hex4(node) + ".bsy"; }

inline std::string busy_line(const std::string& node) {
  return "\rNode " + node + " is busy, left for the next run\r\n";
}

inline std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits up to the limit for a file to exist.
inline bool wait_for_file(const std::string& path, int seconds = 30) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (scratch::file_exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A node 100/5 in a scratch directory: parameter file, message path "net", holding area
// "out", a working directory ("work", where the runs start) and ARCA.
struct Node {
  scratch::Dir dir;
  // Adds each named file to the archive with arc and removes it once it is in.
  static std::string add_with_arc() {
    return "for f in $2; do '" + arc_support::arc_program() + "' a \"$1\" \"$f\" >/dev/null 2>&1 && rm -f \"$f\"; done\n";
  }
  // The archiver that records each call and adds the named files to the archive.
  static std::string recording_arca(const std::string& dir) {
    return "#!/bin/sh\necho \"$1\" >> '" + dir + "/arca.log'\n" + add_with_arc();
  }
  // The archiver that writes its parent's process id (the run's) to "arca.pid", then waits
  // for the file "go" (at most 30 seconds) before it archives like the recording one.
  static std::string waiting_arca(const std::string& dir) {
    return "#!/bin/sh\necho $PPID > '" + dir + "/arca.pid.tmp' && mv '" + dir + "/arca.pid.tmp' '" + dir +
           "/arca.pid'\nn=0\nwhile [ ! -e '" + dir + "/go' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\n" +
           add_with_arc();
  }
  explicit Node(bool waiting = false) {
    for (const char* d : {"net", "out", "work", "fake"}) scratch::make_dir(dir / d);
    scratch::write_file(dir / "node.prm", encode::parameter_file({{100, 5}}));
    scratch::write_file(dir / "fake/ARCA", waiting ? waiting_arca(dir.path) : recording_arca(dir.path));
    chmod((dir / "fake/ARCA").c_str(), 0755);
  }
  std::string out_path(const std::string& name) const { return dir / ("out/" + name); }
  void put(const std::string& name, const std::string& bytes) const { scratch::write_file(out_path(name), bytes); }
  std::string get(const std::string& name) const { return scratch::read_file(out_path(name)); }
  Files files() const { return scratch::list_dir(dir / "out"); }
  // A busy flag as the mailer makes it, last changed the given number of seconds ago.
  void plant_flag(int net, int node, long age = 0, const std::string& pid = "4242") const {
    const std::string path = out_path(flag_name(net, node));
    scratch::write_file(path, pid + "\n");
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - age;
    times[0].tv_usec = times[1].tv_usec = 0;
    utimes(path.c_str(), times);
  }
  long long changed(const std::string& name) const {
    struct stat st;
    return stat(out_path(name).c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : -1;
  }
  void message(int number, int net, int node, const std::string& subject) const {
    encode::Message m;
    m.orig = {100, 5};
    m.dest = {net, node};
    m.attributes = encode::kLocal;
    m.subject = subject;
    scratch::write_file(dir / ("net/" + std::to_string(number) + ".MSG"), encode::stored_message(m));
  }
  std::string msg(int number) const { return scratch::read_file(dir / ("net/" + std::to_string(number) + ".MSG")); }
  bool sent(int number) const { return (encode::stored_attributes(msg(number)) & encode::kSent) != 0; }
  // A run with the route text as control file (none when empty) and the extra options.
  e2e::RunResult run(const std::string& route, const std::vector<std::string>& extra = {},
                     bool unprivileged = false, const std::vector<std::string>& env = {}) const {
    std::vector<std::string> args = {"-i" + dir / "node.prm", "-m" + dir / "net", "-h" + dir / "out"};
    if (!route.empty()) {
      scratch::write_file(dir / "route.ctl", route);
      args.push_back("-c" + dir / "route.ctl");
    }
    args.insert(args.end(), extra.begin(), extra.end());
    e2e::RunOptions options;
    options.cwd = dir / "work";
    options.path_prefix = {dir / "fake"};
    options.unprivileged = unprivileged;
    options.env = env;
    return e2e::run("Zarv", args, options);
  }
  int archiver_calls() const { return static_cast<int>(count(scratch::read_file(dir / "arca.log"), "\n")); }
  // The process id of the run that the waiting archiver holds, once it holds one.
  pid_t held_run() const {
    if (!wait_for_file(dir / "arca.pid")) return -1;
    return static_cast<pid_t>(std::stol(scratch::read_file(dir / "arca.pid")));
  }
  void let_go() const { scratch::write_file(dir / "go", ""); }
};

}  // namespace zarv_live
