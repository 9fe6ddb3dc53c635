// Text-mode line reading.
#include "nodecomp/text_input.h"

namespace {

constexpr int kCtrlZ = 26;

}  // namespace

LineRead read_text_line(std::FILE* stream, char* buf, std::size_t max_chars, std::size_t* length) {
  std::size_t n = 0;
  *length = 0;
  while (n < max_chars) {
    int c = getc_unlocked(stream);
    if (c == EOF) break;
    if (c == kCtrlZ) {
      // Nothing after a Ctrl-Z is text: push it back so every later read ends here too.
      ungetc(c, stream);
      break;
    }
    if (c == '\r') continue;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (std::ferror(stream)) return LineRead::error;
  *length = n;
  return n == 0 ? LineRead::end : LineRead::line;
}
