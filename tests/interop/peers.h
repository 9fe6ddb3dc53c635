// Support for the tests with the real mailer and tosser: two nodes on loopback, each made
// from the set-up guide's configuration files (docs/node) with its own paths and ports, its
// own binkd processes and its own crashmail.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

extern char** environ;

namespace peers {

// Every external run is cut off after this many seconds.
inline const std::string kTimeLimit = "60";

// A TCP port of the loopback address that nothing listens on now.
inline int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = -1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

inline bool accepts_connections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// Replaces every occurrence of each text, in order.
inline std::string replace_all(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
  for (const auto& [from, to] : changes) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// A configuration file of the set-up guide.
inline std::string guide_file(const std::string& name) {
  std::string path = std::string(NIMB_SOURCE_DIR) + "/docs/node/" + name;
  EXPECT_TRUE(scratch::file_exists(path)) << path;
  return scratch::read_file(path);
}

// The guide's users and groups by number (no user is made on the machine): bbs runs Zarv,
// ARCA and crashmail as a member of ftn; binkd runs as ftn; the logs' group is adm.
inline constexpr unsigned kBbs = 64650, kFtn = 64651, kAdm = 64652;

// True when the programs run as the guide's users: only root can start them so. Otherwise
// everything runs as the caller, and a permission fault cannot show.
inline bool as_guide_users() { return geteuid() == 0; }

// The words in front of a command that run it as the guide's user "bbs" or "ftn".
inline std::vector<std::string> as_user(const std::string& who) {
  if (!as_guide_users()) return {};
  const std::string id = std::to_string(who == "bbs" ? kBbs : kFtn);
  return {e2e::find_program("setpriv"), "--reuid=" + id, "--regid=" + id,
          who == "bbs" ? "--groups=" + std::to_string(kFtn) : "--clear-groups", "--"};
}

// Runs a program (a path) as the guide's user.
inline e2e::RunResult run_as(const std::string& who, const std::string& program, const std::vector<std::string>& args,
                             const e2e::RunOptions& options = {}) {
  std::vector<std::string> all = as_user(who);
  if (all.empty()) return e2e::run(program, args, options);
  all.push_back(program);
  all.insert(all.end(), args.begin(), args.end());
  return e2e::run(all[0], std::vector<std::string>(all.begin() + 1, all.end()), options);
}

// The guide's commands that make its directories (section 2: the install -d lines), with
// the users and groups by number; without them where the programs run as the caller.
inline std::vector<std::string> guide_directory_commands() {
  const std::string guide = scratch::read_file(std::string(NIMB_SOURCE_DIR) + "/docs/setup.md");
  std::vector<std::string> commands;
  std::size_t at = 0;
  while ((at = guide.find("\nsudo install -d ", at)) != std::string::npos) {
    std::string command;
    std::size_t line = at + 1;
    for (;;) {
      const std::size_t end = guide.find('\n', line);
      std::string text = guide.substr(line, end - line);
      const bool continued = !text.empty() && text.back() == '\\';
      if (continued) text.pop_back();
      command += text;
      line = end + 1;
      if (!continued) break;
    }
    command = command.substr(5);  // "sudo "

    for (const auto& [name, id] : {std::pair<std::string, unsigned>{"bbs", kBbs}, {"ftn", kFtn}, {"adm", kAdm}}) {
      for (const char* option : {"-o ", "-g "}) {
        command = replace_all(command, {{option + name + " ", as_guide_users() ? option + std::to_string(id) + " " : ""}});
      }
    }
    commands.push_back(command);
    at = line - 1;
  }
  EXPECT_GE(commands.size(), 4u) << "the guide's install -d lines";
  return commands;
}

// Gives a file to a user and group (when the programs run as the guide's users) and a mode.
inline void give(const std::string& path, unsigned user, unsigned group, mode_t mode) {
  if (as_guide_users()) {
    EXPECT_EQ(chown(path.c_str(), user, group), 0) << path;
  }
  EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// A binkd server running in the background in a process group of its own.
struct Server {
  pid_t group = -1;
  Server(const std::string& binkd, const std::string& config, const std::string& log, int port) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<std::string> args = as_user("ftn");
    args.insert(args.end(), {binkd, "-s", config});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ) == 0) group = pid;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    EXPECT_GT(group, 0) << "cannot start " << binkd;
    for (int i = 0; i < 200 && group > 0 && !accepts_connections(port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(accepts_connections(port)) << "binkd does not listen on port " << port << ":\n" << scratch::read_file(log);
  }
  ~Server() {
    if (group <= 0) return;
    // A session the server started ends by itself first (within the time limit), so that
    // what it sent is taken off the outbound and what it took is in place, as after a real
    // session; a session cut off by the signal would leave its busy flag and its files.
    for (int i = 0; i < 200 && has_sessions(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(-group, SIGTERM);
    int status;
    waitpid(group, &status, 0);
    // Sessions that still run end with the group.
    kill(-group, SIGKILL);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // True while the server has a child process: a session under way.
  bool has_sessions() const {
    const std::string children = "/proc/" + std::to_string(group) + "/task/" + std::to_string(group) + "/children";
    return !scratch::read_file(children).empty();
  }
};

// One node: a root directory that stands for /, with the guide's layout under it, made by the
// guide's own commands with its owners and modes.
//   /var/spool/ftn    -> ROOT/spool   (outb: the holding area, inb: binkd's inbound, zarv)
//   /srv/bbs          -> ROOT/bbs     (NODE.PRM, net: the message path, route.ctl, ...)
//   /srv/files        -> ROOT/files   (files that messages attach)
//   /var/log/binkd    -> ROOT/log/binkd,  /var/log/nimb -> ROOT/log/nimb
//   /etc/binkd        -> ROOT/etc
struct Node {
  scratch::Dir root;
  std::string address;  // "1:100/5"
  int port = 0;         // where its binkd listens
  std::vector<std::pair<std::string, std::string>> changes;

  std::string operator/(const std::string& name) const { return root / name; }

  // The node's copy of the guide's configuration: its own address in place of the guide's
  // node (the guide's hub address swapped with it), its paths under the root, its ports.
  void configure(const std::string& own, const std::string& peer, int own_port, int peer_port) {
    address = own;
    port = own_port;
    const std::string guide_node = "1:100/5", guide_hub = "1:100/0";
    changes = {{guide_node, "\x01node"},
               {guide_hub, "\x01hub"},
               {"\x01node", own},
               {"\x01hub", peer},
               {"/var/spool/ftn", root / "spool"},
               {"/var/log/binkd", root / "log/binkd"},
               {"/var/log/nimb", root / "log/nimb"},
               {"/etc/binkd", root / "etc"},
               {"/srv/bbs", root / "bbs"},
               {"/srv/files", root / "files"},
               {"listen *", "listen 127.0.0.1:" + std::to_string(own_port)},
               {"hub.example.net", "127.0.0.1:" + std::to_string(peer_port)}};
    // What Debian's binkd package makes, then the guide's directories.
    for (const char* dir : {"spool", "log", "log/binkd", "etc"}) scratch::make_dir(root / dir);
    give(root / "spool", kFtn, kFtn, 0755);
    give(root / "log", 0, 0, 0755);
    give(root / "log/binkd", kFtn, kAdm, 0750);
    give(root / "etc", 0, 0, 0755);
    for (const std::string& command : guide_directory_commands()) {
      const e2e::RunResult made = e2e::run("/bin/sh", {"-c", localize(command)});
      EXPECT_EQ(made.status, 0) << localize(command) << "\n" << made.err;
    }
    install("binkd.cfg", "etc/binkd.cfg", 0, 0, 0644);
    install("binkd.inc", "etc/binkd.inc", kFtn, kFtn, 0600);
    install("crashmail.prefs", "bbs/crashmail.prefs", kBbs, kBbs, 0600);
    install("route.ctl", "bbs/route.ctl", kBbs, kBbs, 0644);
    install("node.cfg", "bbs/node.cfg", kBbs, kBbs, 0600);
  }

  // Writes a file of the node as the owner of its directory would (the host writes the
  // message path and NODE.PRM, binkd its inbound), with the group the directory gives.
  void put(const std::string& name, const std::string& bytes) const {
    const std::string path = root / name;
    scratch::write_file(path, bytes);
    struct stat dir;
    const std::string parent = path.substr(0, path.rfind('/'));
    ASSERT_EQ(stat(parent.c_str(), &dir), 0) << parent;
    if (as_guide_users()) {
      EXPECT_EQ(chown(path.c_str(), dir.st_uid, dir.st_gid), 0) << path;
    }
  }

  // The guide's text with this node's values; no path of the guide's machine is left.
  std::string localize(const std::string& text) const {
    std::string local = replace_all(text, changes);
    for (const char* system : {"/var/", "/srv/", "/etc/binkd", "/run/", "example.net"}) {
      EXPECT_EQ(replace_all(local, {{root.path + "/", "@"}}).find(system), std::string::npos)
          << "the test would use " << system << " in:\n" << local;
    }
    return local;
  }

  void install(const std::string& guide_name, const std::string& to, unsigned user, unsigned group, mode_t mode) const {
    scratch::write_file(root / to, localize(guide_file(guide_name)));
    give(root / to, user, group, mode);
  }

  std::string binkd_config() const { return root / "etc/binkd.cfg"; }
};

// The peers' programs.
struct Tools {
  std::string binkd, crashmail, crashwrite;
};

// The peers, or what is missing. In CI they must be there.
inline bool find_tools(Tools* tools, std::string* missing) {
  tools->binkd = e2e::find_program("binkd");
  tools->crashmail = e2e::find_program("crashmail");
  tools->crashwrite = e2e::find_program("crashwrite");
  for (const auto& [name, path] : {std::pair<const char*, std::string>{"binkd", tools->binkd},
                                   {"crashmail", tools->crashmail},
                                   {"crashwrite", tools->crashwrite},
                                   {"arc", e2e::find_program("arc")}}) {
    if (path.empty()) *missing += std::string(missing->empty() ? "" : ", ") + name;
  }
  return missing->empty();
}

// Finds the peers into a Tools named tools, or skips the test (fails it in CI).
#define REQUIRE_PEERS(tools)                                                                    \
  peers::Tools tools;                                                                           \
  {                                                                                             \
    std::string missing;                                                                        \
    if (!peers::find_tools(&tools, &missing)) {                                                 \
      if (std::getenv("CI") != nullptr) FAIL() << "not installed in CI: " << missing;           \
      GTEST_SKIP() << "not installed: " << missing << " (tools/install-deps.sh installs them)"; \
    }                                                                                           \
  }

// A binkd run that calls out (-p: poll, send, quit), with its console output.
inline e2e::RunResult call_out(const Tools& tools, const Node& node, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = as_user("ftn");
  args.insert(args.begin(), kTimeLimit);
  args.insert(args.end(), {tools.binkd, "-p"});
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(node.binkd_config());
  return e2e::run(e2e::find_program("timeout"), args);
}

// The logs of a node, for a failure's message.
inline std::string log_of(const Node& node) {
  return "binkd log:\n" + scratch::read_file(node / "log/binkd/binkd") + "\ncrashmail log:\n" +
         scratch::read_file(node / "log/nimb/crashmail.log") + "\nZarv log:\n" + scratch::read_file(node / "log/nimb/zarv.log");
}

// The command of the guide's crontab line that holds the text, without its time fields.
inline std::string cron_command(const std::string& holding) {
  std::string crontab = guide_file("crontab");
  std::size_t at = crontab.find(holding);
  EXPECT_NE(at, std::string::npos) << "no crontab line holds " << holding;
  if (at == std::string::npos) return "false";
  std::size_t start = crontab.rfind('\n', at) + 1;
  std::string line = crontab.substr(start, crontab.find('\n', at) - start);
  std::size_t pos = 0;
  for (int field = 0; field < 5; ++field) {
    pos = line.find_first_not_of(' ', pos);
    pos = line.find(' ', pos);
  }
  return line.substr(line.find_first_not_of(' ', pos));
}

// The PATH that the guide's crontab sets, with the built programs in front of it.
inline std::string cron_path() {
  std::string crontab = guide_file("crontab");
  std::size_t at = crontab.find("\nPATH=");
  EXPECT_NE(at, std::string::npos);
  std::size_t start = at + 6;
  return std::string(NIMB_BIN_DIR) + ":" + crontab.substr(start, crontab.find('\n', start) - start);
}

// Runs a crontab command of the node as cron does, with /bin/sh and the crontab's PATH.
inline e2e::RunResult run_cron(const Node& node, const std::string& holding) {
  e2e::RunOptions options;
  options.env = {"PATH=" + cron_path()};
  options.cwd = node.root.path;
  return run_as("bbs", "/bin/sh", {"-c", node.localize(cron_command(holding))}, options);
}

// Runs Zarv on the node as the guide's cron lines do (as bbs, in its working directory, with
// its umask and the node settings file), with the arguments after the holding area.
inline e2e::RunResult run_zarv(const Node& node, const std::vector<std::string>& more = {}) {
  std::string command = "cd " + node / "spool/zarv" + " && umask 002 && exec \"$0\" \"$@\"";
  std::vector<std::string> args = {"-c", command, e2e::program("Zarv"), "-i" + node / "bbs/NODE.PRM",
                                   "-a" + node / "bbs/node.cfg", "-m" + node / "bbs/net", "-h" + node / "spool/outb"};
  args.insert(args.end(), more.begin(), more.end());
  return run_as("bbs", "/bin/sh", args);
}

// Runs the guide's systemd service of Zarv for the instance (schedule tag) as systemd
// would: in its working directory, with its umask, output appended to its log.
inline e2e::RunResult run_service(const Node& node, const std::string& instance) {
  std::string unit = node.localize(replace_all(guide_file("nimb-zarv@.service"), {{"%i", instance}}));
  auto value = [&](const std::string& key) {
    std::size_t at = unit.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return std::string();
    std::size_t start = at + key.size() + 2;
    return unit.substr(start, unit.find('\n', start) - start);
  };
  std::string log = value("StandardOutput");
  EXPECT_EQ(log.rfind("append:", 0), 0u);
  std::string script = "umask " + value("UMask") + " && cd " + value("WorkingDirectory") + " && exec " +
                       value("ExecStart") + " >>" + log.substr(7) + " 2>&1";
  e2e::RunOptions options;
  // A service's search path.
  options.env = {"PATH=" + std::string(NIMB_BIN_DIR) + ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
  // User=bbs with Group=ftn: bbs's groups are ftn alone.
  EXPECT_NE(unit.find("\nUser=bbs\nGroup=ftn\n"), std::string::npos) << unit;
  std::vector<std::string> as_bbs = as_user("bbs");
  if (!as_bbs.empty()) as_bbs[2] = "--regid=" + std::to_string(kFtn);
  as_bbs.insert(as_bbs.end(), {"/bin/sh", "-c", script});
  return e2e::run(as_bbs[0], std::vector<std::string>(as_bbs.begin() + 1, as_bbs.end()), options);
}

// A stored message as the tosser wrote it.
struct Tossed {
  std::string from, to, subject, date, text;
  int orig_net = 0, orig_node = 0, dest_net = 0, dest_node = 0, attributes = 0;
  std::string name;  // its file name
};

// Every *.msg of a message path, in name order.
inline std::vector<Tossed> tossed_messages(const std::string& dir) {
  std::vector<Tossed> found;
  using encode::i16_at;
  using encode::text_at;
  for (const std::string& name : scratch::list_dir(dir)) {
    std::string bytes = scratch::read_file(dir + "/" + name);
    if (bytes.size() < 190) {
      ADD_FAILURE() << name << " is shorter than a stored message header";
      continue;
    }
    Tossed t;
    t.name = name;
    t.from = text_at(bytes, 0, 36);
    t.to = text_at(bytes, 36, 36);
    t.subject = text_at(bytes, 72, 72);
    t.date = text_at(bytes, 144, 20);
    t.dest_node = i16_at(bytes, 166);
    t.orig_node = i16_at(bytes, 168);
    t.orig_net = i16_at(bytes, 172);
    t.dest_net = i16_at(bytes, 174);
    t.attributes = static_cast<std::uint16_t>(i16_at(bytes, 186));
    t.text = bytes.substr(190, bytes.find('\0', 190) - 190);
    found.push_back(t);
  }
  return found;
}

// The files (not directories) of a directory.
inline std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> files;
  for (const std::string& name : scratch::list_dir(dir)) {
    std::string path = dir + "/" + name;
    if (scratch::file_exists(path + "/.")) continue;
    files.push_back(name);
  }
  return files;
}

}  // namespace peers
