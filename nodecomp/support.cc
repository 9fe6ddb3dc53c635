// Failure routines of the nodelist compiler: both say "Can't %s.\n" on the direct console.
#include "nodecomp/support.h"

#include <cstdlib>

#include "common/console.h"

NodelistStreams nodelist_streams;

namespace {

void close_stream(std::FILE** stream) {
  if (*stream == nullptr) return;
  std::fclose(*stream);
  *stream = nullptr;
}

}  // namespace

void warn(const char* text) { con_direct_printf("Can't %s.\n", text); }

void fatal(const char* text) {
  con_direct_printf("Can't %s.\n", text);
  close_stream(&nodelist_streams.text);
  close_stream(&nodelist_streams.index);
  close_stream(&nodelist_streams.record);
  std::exit(1);
}
