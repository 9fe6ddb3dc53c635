// Text-mode line reading.
#include "nodecomp/text_input.h"

namespace nimbnode {

namespace {

constexpr char kCtrlZ = 26;

// Fills the buffer when it is used up; false at the end of the file or on an error.
bool refill(TextInput* input) {
  if (input->pos < input->fill) return true;
  if (input->ended) return false;
  input->pos = 0;
  input->fill = std::fread(input->buffer, 1, input->size, input->stream);
  if (input->fill == 0) input->ended = true;
  return input->fill != 0;
}

}  // namespace

void attach_text_buffer(TextInput* input, std::FILE* stream, char* buffer, std::size_t size) {
  std::setvbuf(stream, nullptr, _IONBF, 0);
  *input = TextInput{};
  input->stream = stream;
  input->buffer = buffer;
  input->size = size;
}

LineRead read_text_line(TextInput* input, char* line, std::size_t max_chars, std::size_t* length) {
  std::size_t n = 0;
  *length = 0;
  bool line_end = false;
  while (!line_end && n < max_chars && refill(input)) {
    // Copy from the buffered bytes until the line ends, the piece is full or they run out.
    const char* p = input->buffer + input->pos;
    const char* end = input->buffer + input->fill;
    while (p < end && n < max_chars) {
      char c = *p++;
      if (c == '\r') continue;
      if (c == kCtrlZ) {
        input->ended = true;
        p = end;
        line_end = true;
        break;
      }
      line[n++] = c;
      if (c == '\n') {
        line_end = true;
        break;
      }
    }
    input->pos = static_cast<std::size_t>(p - input->buffer);
  }
  if (std::ferror(input->stream)) return LineRead::error;
  *length = n;
  return n == 0 ? LineRead::end : LineRead::line;
}

}  // namespace nimbnode
