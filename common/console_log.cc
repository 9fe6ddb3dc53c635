// The console copied into the run log.
#include "common/console_log.h"

#include "common/console.h"
#include "common/log_file.h"

namespace runlog {

namespace {

// The program's one copy of its console; the console's tee is a plain function.
LineSplitter g_console;

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

void log_line(std::string_view text) {
  if (!blank(text)) write(text);
}

void tee(std::string_view bytes, bool) { split_lines(&g_console, bytes, log_line); }

}  // namespace

void split_lines(LineSplitter* s, std::string_view bytes, void (*line)(std::string_view text)) {
  for (char c : bytes) {
    if (s->after_cr) {
      s->after_cr = false;
      if (c == '\n') {
        line(s->pending());
        s->size = 0;
        continue;
      }
      s->size = 0;  // overwritten on the console
    }
    if (c == '\r') {
      s->after_cr = true;
    } else if (c == '\n') {
      line(s->pending());
      s->size = 0;
    } else if (s->size < sizeof s->text) {
      s->text[s->size++] = c;  // a longer line is cut in the log, never in the console
    }
  }
}

void copy_console() {
  g_console = LineSplitter{};
  con_set_tee(tee);
}

void end_console_copy(int status) {
  con_set_tee(nullptr);
  if (!g_console.after_cr) log_line(g_console.pending());
  g_console = LineSplitter{};
  close(status);
}

}  // namespace runlog
