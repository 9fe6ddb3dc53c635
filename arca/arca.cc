// ARCA: adds files to a mail archive with the arc archiver, and removes them once they are in.
//
// arc runs in a work directory of its own under $TMPDIR (or /tmp), with its output kept in a
// log that is shown only when something went wrong, and with no input: arc asks questions
// when a name is too long or a file would be overwritten, and those cases are kept away from
// it. Before adding, the archive's members of the same names are extracted there: a file
// whose name the archive already holds is not added, as arc would replace that member. After
// adding, the files are extracted again and compared with the originals.
#include "arca/arca.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/child_process.h"
#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"

namespace arca {

namespace {

constexpr char kArcProgram[] = "arc";
constexpr char kAddCommand[] = "a";
constexpr char kExtractCommand[] = "x";
constexpr char kRemoveOption[] = "/D";
constexpr char kLogName[] = "arc-output.log";  // longer than any member name
constexpr char kWorkPattern[] = "arca.XXXXXX";
constexpr rlim_t kArcCpuSeconds = 600;  // a run of arc that takes longer is stuck
constexpr std::size_t kCompareChunk = 65536;

// The longest name arc stores without asking to cut it.
constexpr std::size_t kArcNameMax = 12;

std::string in_directory(const std::string& dir, std::string_view name) {
  return dir + "/" + std::string(name);
}

// The path as spelled on disk, made absolute: arc runs in another directory.
std::string absolute_path(std::string_view path) {
  std::string found = dos::resolve(path);
  if (!found.empty() && found[0] == '/') return found;
  std::array<char, 4096> cwd{};
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return found;
  return in_directory(cwd.data(), found);
}

// One file of the request and what became of it.
struct Member {
  std::string given;    // as on the command line
  std::string path;     // absolute, as on disk
  std::string name;     // the last component: the name arc stores
  std::string problem;  // why it was not added; empty while it still may be
};

// Runs arc in dir with its output appended to the log there and no input. Returns its
// status, -1 when it could not be run.
int run_arc(const std::string& dir, const std::vector<std::string>& args) {
  proc::ChildRun run;
  run.args.push_back(kArcProgram);
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.directory = dir;
  run.output_path = in_directory(dir, kLogName);
  run.cpu_seconds = kArcCpuSeconds;
  proc::ChildResult result = proc::run_child(run);
  return result.exited ? result.status : -1;
}

// Copies arc's log to standard error.
void show_log(const std::string& dir) {
  std::FILE* log = std::fopen(in_directory(dir, kLogName).c_str(), "rb");
  if (log == nullptr) return;
  error_write("ARCA: what arc said:\n");
  std::array<char, 4096> buffer;
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), log)) > 0) {
    error_write(std::string_view(buffer.data(), got));
  }
  std::fclose(log);
}

// Removes what arc extracted into the work directory (not its log).
void clear_extracted(const std::string& dir) {
  for (const std::string& name : dos::find_files(in_directory(dir, "*.*"))) {
    if (name != kLogName) dos::remove_file(in_directory(dir, name));
  }
}

// Removes the work directory and everything in it.
void remove_work_directory(const std::string& dir) {
  for (const std::string& name : dos::find_files(in_directory(dir, "*.*"))) {
    dos::remove_file(in_directory(dir, name));
  }
  rmdir(dir.c_str());
}

// True when the two files hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  std::vector<char> ba(kCompareChunk), bb(kCompareChunk);
  while (same) {
    std::size_t na = std::fread(ba.data(), 1, ba.size(), fa);
    std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) same = false;
    if (na < ba.size()) {
      if (std::ferror(fa) || std::ferror(fb)) same = false;
      break;
    }
  }
  if (fa != nullptr) std::fclose(fa);
  if (fb != nullptr) std::fclose(fb);
  return same;
}

std::string make_work_directory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = in_directory(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", kWorkPattern);
  if (mkdtemp(pattern.data()) == nullptr) return std::string();
  return pattern;
}

// The files of the request, each checked on its own and against the ones before it.
std::vector<Member> check_members(const std::vector<std::string>& names) {
  std::vector<Member> members;
  for (const std::string& given : names) {
    Member m;
    m.given = given;
    m.path = absolute_path(given);
    m.name = m.path.substr(dos::last_component(m.path));
    m.problem = archive_name_problem(m.name);
    struct stat st;
    if (!m.problem.empty()) {
    } else if (stat(m.path.c_str(), &st) != 0) {
      m.problem = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
      m.problem = "not an ordinary file";
    } else {
      for (const Member& before : members) {
        if (before.problem.empty() && ascii::same_letters(before.name, m.name)) {
          m.problem = "same name as " + before.given;
          break;
        }
      }
    }
    members.push_back(m);
  }
  return members;
}

std::vector<std::string> arc_args(const char* command, const std::string& archive, const std::vector<Member>& members,
                                  bool use_path) {
  std::vector<std::string> args{command, archive};
  for (const Member& m : members) {
    if (m.problem.empty()) args.push_back(use_path ? m.path : m.name);
  }
  return args;
}

bool any_left(const std::vector<Member>& members) {
  for (const Member& m : members) {
    if (m.problem.empty()) return true;
  }
  return false;
}

// The words of a blank-separated list (blanks and tabs separate).
std::vector<std::string> split_names(std::string_view list) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && ascii::is_blank(list[pos])) ++pos;
    std::size_t start = pos;
    while (pos < list.size() && !ascii::is_blank(list[pos])) ++pos;
    if (pos > start) names.emplace_back(list.substr(start, pos - start));
  }
  return names;
}

}  // namespace

bool parse_arca_args(const std::vector<std::string>& args, ArcaRequest* request, std::string* reason) {
  if (args.size() < 2 || args.size() > 3) {
    *reason = "an archive, a list of files and /D are expected";
    return false;
  }
  request->archive = args[0];
  request->names = split_names(args[1]);
  request->remove = false;
  if (args.size() == 3) {
    if (!ascii::same_letters(args[2], kRemoveOption)) {
      *reason = "unknown option '" + args[2] + "'";
      return false;
    }
    request->remove = true;
  }
  std::string_view last = std::string_view(request->archive).substr(dos::last_component(request->archive));
  std::size_t dot = last.find('.');
  if (last.empty() || dot == std::string_view::npos || dot + 1 == last.size()) {
    // arc would put ".arc" after an archive name without an extension.
    *reason = "the archive name needs an extension";
    return false;
  }
  if (request->names.empty()) {
    *reason = "no files to add";
    return false;
  }
  return true;
}

std::string archive_name_problem(std::string_view name) {
  if (name.empty()) return "no file name";
  if (name.size() > kArcNameMax) return "name longer than 12 characters";
  if (name.find_first_of("*?") != std::string_view::npos) return "wildcard in the name";
  return std::string();
}

int run_arca(const ArcaRequest& request) {
  std::string archive = absolute_path(request.archive);
  std::vector<Member> members = check_members(request.names);

  std::string work = make_work_directory();
  if (work.empty()) {
    error_line("ARCA: can't make a work directory");
    return 1;
  }

  struct stat st;
  bool existed = stat(archive.c_str(), &st) == 0;
  mode_t mask = umask(0);
  umask(mask);
  mode_t mode = existed ? (st.st_mode & 07777) : (0666 & ~mask);
  bool arc_failed = false;

  // A member of the same name would be replaced by arc: such a file is not added.
  if (existed && st.st_size > 0 && any_left(members)) {
    run_arc(work, arc_args(kExtractCommand, archive, members, false));
    for (Member& m : members) {
      if (m.problem.empty() && dos::exists(in_directory(work, m.name))) {
        m.problem = "the archive holds a file of this name already";
      }
    }
    clear_extracted(work);
  }

  if (any_left(members)) {
    int status = run_arc(work, arc_args(kAddCommand, archive, members, true));
    if (status != 0) {
      arc_failed = true;
      error_write(status < 0 ? std::string("ARCA: arc could not be run or did not end normally\n")
                             : "ARCA: arc ended with status " + std::to_string(status) + "\n");
    }
    if (stat(archive.c_str(), &st) == 0) chmod(archive.c_str(), mode);  // arc leaves it 0600
    run_arc(work, arc_args(kExtractCommand, archive, members, false));
    for (Member& m : members) {
      if (!m.problem.empty()) continue;
      std::string copy = in_directory(work, m.name);
      if (!dos::exists(copy)) {
        m.problem = "not in the archive after adding";
      } else if (!same_bytes(copy, m.path)) {
        m.problem = "differs in the archive from the file";
      }
    }
  }

  int result = 0;
  for (const Member& m : members) {
    if (!m.problem.empty()) {
      error_write("ARCA: " + m.given + " not added: " + m.problem + "\n");
      result = 1;
      continue;
    }
    con_printf("Added %s to %s\n", m.given.c_str(), archive.c_str());
    if (!request.remove) continue;
    if (dos::remove_file(m.path)) {
      con_printf("Removed %s\n", m.given.c_str());
    } else {
      std::string label = "ARCA: can't remove " + m.given;
      error_line(label.c_str());
      result = 1;
    }
  }
  if (arc_failed || result != 0) show_log(work);
  remove_work_directory(work);
  if (!con_flush()) result = 1;
  return result;
}

}  // namespace arca
