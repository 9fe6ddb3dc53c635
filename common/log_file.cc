// The log of an unattended run.
#include "common/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "common/file_io.h"

namespace runlog {
namespace {

// The open log; lives for the run, as the console's copy into it is a plain function.
struct Log {
  int fd = -1;
  std::string program;
};
Log g_log;

}  // namespace

std::string format_line(long long when, std::string_view program, long pid, std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string_view::npos) text = text.substr(0, end);
  char stamp[32];
  const std::time_t t = static_cast<std::time_t>(when);
  struct tm local;
  localtime_r(&t, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  std::string line(stamp);
  line += program;
  line += '[';
  line += std::to_string(pid);
  line += "]: ";
  line += text;
  line += '\n';
  return line;
}

bool open(const std::string& path, std::string_view program, int argc, const char* const* argv) {
  if (g_log.fd >= 0) ::close(g_log.fd);
  g_log = Log{};
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  g_log.fd = fd;
  g_log.program = std::string(program);
  std::string first = "started:";
  first += ' ';
  first += program;
  for (int i = 1; i < argc; ++i) {
    first += ' ';
    first += argv[i];
  }
  write(first);
  return true;
}

void write(std::string_view text) {
  if (g_log.fd < 0) return;
  const std::string line = format_line(static_cast<long long>(std::time(nullptr)), g_log.program,
                                       static_cast<long>(::getpid()), text);
  // O_APPEND and one write: lines of runs that share the log never mix.
  if (!io::write_all(g_log.fd, line)) {
    // A log that cannot be written does not stop the run: the console still says it all.
  }
}

bool is_open() { return g_log.fd >= 0; }

void close(int status) {
  if (g_log.fd < 0) return;
  write("ended with status " + std::to_string(status));
  ::close(g_log.fd);
  g_log = Log{};
}

}  // namespace runlog
