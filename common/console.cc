// Console output: every text of a run goes through standard output in program order.
#include "common/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Formats into a 512-byte stack buffer first; vsnprintf returns the whole length needed, so only a
// longer text is formatted a second time, into a string of that length plus room for the
// terminating NUL. The first pass uses a copy because a va_list cannot be walked twice.
std::string vformat(const char* format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // A formatting error yields an empty text.
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

// The one receiver of a copy of the console output; set by the program, for its log.
ConsoleTee g_tee = nullptr;

}  // namespace

void con_set_tee(ConsoleTee tee) { g_tee = tee; }

void con_write(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  if (g_tee) g_tee(bytes, false);
}

// Each "\n" splits the text: the part before it is written, then CR LF; "a\nb" writes "a", "\r\n",
// "b".
void con_direct(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      con_write(text.substr(start, i - start));
      con_write("\r\n");
      start = i + 1;
    }
  }
  con_write(text.substr(start));
}

void con_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  con_write(text);
}

void con_direct_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  con_direct(text);
}

void error_line(const char* label) {
  // errno is saved before flushing and formatting, which may change it, and restored so the caller
  // still sees it.
  int saved = errno;
  std::fflush(stdout);
  std::string text = std::string(label) + ": " + std::strerror(saved) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  if (g_tee) g_tee(text, true);
  errno = saved;
}

void error_write(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  if (g_tee) g_tee(text, true);
}

bool con_flush() { return std::fflush(stdout) == 0; }
