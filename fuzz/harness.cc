// What the fuzz targets share.
#include "fuzz/harness.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/dosfs.h"
#include "common/file_io.h"

namespace fuzz {
namespace {

// The error output as it was when the program started: libFuzzer may close the programs'
// own (-close_fd_mask), and a broken property is still reported.
const int g_report_fd = ::dup(STDERR_FILENO);

bool g_program_exit_thrown = false;

}  // namespace

const std::string& process_dir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nimb-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch directory");
    // Removed when the process ends in an ordinary way.
    static const std::string made = pattern;
    std::atexit([] { remove_tree(made); });
    return pattern + "/";
  }();
  return dir;
}

std::string fresh_dir(const std::string& name) {
  const std::string dir = process_dir() + name;
  remove_tree(dir);
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) fail("cannot make " + dir);
  // Listings of directories that went may come back under the same inode.
  dos::forget_directories();
  return dir + "/";
}

void remove_tree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

void write_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || !io::write_all(fd, bytes) || ::close(fd) != 0) fail("cannot write " + path);
}

std::string read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  io::read_to_end(fd, &text);
  ::close(fd);
  return text;
}

int memory_file(std::string_view bytes) {
  int fd = memfd_create("fuzz", MFD_CLOEXEC);
  if (fd < 0 || !io::write_all(fd, bytes) || ::lseek(fd, 0, SEEK_SET) != 0) fail("cannot make a memory file");
  return fd;
}

std::string file_bytes(int fd) {
  std::string text;
  if (::lseek(fd, 0, SEEK_SET) < 0 || !io::read_to_end(fd, &text)) fail("cannot read back a memory file");
  return text;
}

void quiet_console() {
  static const bool done = [] {
    std::fflush(stdout);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) fail("cannot quiet the console");
    ::close(null);
    return true;
  }();
  (void)done;
}

InDirectory::InDirectory(const std::string& dir) {
  std::error_code error;
  before = std::filesystem::current_path(error).string();
  if (error || ::chdir(dir.c_str()) != 0) fail("cannot enter " + dir);
}

InDirectory::~InDirectory() {
  if (::chdir(before.c_str()) != 0) std::abort();
}

void throw_program_exit(int code) {
  g_program_exit_thrown = true;
  throw ProgramExit{code};
}

bool program_exit_thrown() { return g_program_exit_thrown; }

void fail(const std::string& what) {
  const std::string line = "fuzz target finding: " + what + "\n";
  if (!io::write_all(g_report_fd >= 0 ? g_report_fd : STDERR_FILENO, line)) {
    // Nothing more can be said; the abort below is the finding.
  }
  std::abort();
}

}  // namespace fuzz
