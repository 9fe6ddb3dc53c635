// Failure routines of the nodelist compiler: both say "Can't %s.\n" on the direct console.
#include "nodecomp/support.h"

#include <cstdlib>
#include <string>

#include "common/console.h"

namespace nimbnode {

NodelistStreams nodelist_streams;

namespace {

void close_stream(std::FILE** stream) {
  if (*stream == nullptr) return;
  std::fclose(*stream);
  *stream = nullptr;
}

// "Can't %s.\n" on the direct console (every "\n" as CR LF), in one write.
void say_cant(const char* text) {
  std::string message = "Can't ";
  for (const char* c = text; *c != 0; ++c) {
    if (*c == '\n') message += '\r';
    message += *c;
  }
  message += ".\r\n";
  con_write(message);
}

}  // namespace

void warn(const char* text) { say_cant(text); }

void fatal(const char* text) {
  say_cant(text);
  close_stream(&nodelist_streams.text);
  close_stream(&nodelist_streams.index);
  close_stream(&nodelist_streams.record);
  std::exit(1);
}

}  // namespace nimbnode
