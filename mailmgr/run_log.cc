// The log of an unattended run.
#include "mailmgr/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"

namespace zarv {
namespace {

// The log's descriptor and the lines not yet ended on each stream. The console calls the
// log through a plain function, so what it needs lives here for the run's life.
struct RunLog {
  int fd = -1;
  std::string output;
  std::string errors;
};
RunLog g_log;

void write_line(std::string_view text) {
  const std::string line = log_line_text(text);
  if (line.empty() || g_log.fd < 0) return;
  char stamp[32];
  std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  // One write per line, so that lines of runs that share the log never mix.
  if (!io::write_all(g_log.fd, std::string(stamp) + line + "\n")) {
    // A log that cannot be written does not stop the run: the console still says it all.
  }
}

void take(std::string_view bytes, bool to_errors) {
  std::string& pending = to_errors ? g_log.errors : g_log.output;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      write_line(pending);
      pending.clear();
    } else {
      pending.push_back(c);
    }
  }
}

}  // namespace

std::string log_line_text(std::string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end && ascii::is_space(text[start])) ++start;
  while (end > start && ascii::is_space(text[end - 1])) --end;
  std::string_view line = text.substr(start, end - start);
  bool number_only = !line.empty();
  for (char c : line) number_only = number_only && ascii::is_digit(c);
  return number_only ? std::string() : std::string(line);
}

void log_note(std::string_view text) { write_line(text); }

bool log_open() { return g_log.fd >= 0; }

bool open_run_log(const std::string& path) {
  g_log = RunLog{};
  g_log.fd = dos::open_file(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (g_log.fd < 0) return false;
  con_set_tee(take);
  return true;
}

void close_run_log(std::string_view last_line) {
  if (g_log.fd < 0) return;
  con_set_tee(nullptr);
  write_line(g_log.output);
  write_line(g_log.errors);
  write_line(last_line);
  ::close(g_log.fd);
  g_log = RunLog{};
}

}  // namespace zarv
