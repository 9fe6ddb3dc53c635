// Failure routines of the nodelist compiler: both say "Can't %s.\n" on the direct console.
#include "nodecomp/support.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/console.h"
#include "nodecomp/nimbnode_state.h"

namespace nimbnode {

namespace {

// The program's statics: fatal ends the run from any depth (the password and flag file
// loaders, the compile pass), where the run's state is not at hand, and must still close
// the streams that are open.
NodelistStreams* streams_to_close = nullptr;

// How fatal ends the program (nullptr: the process exits).
FatalExit fatal_exit = nullptr;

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

void close_on_fatal(NodelistStreams* streams) { streams_to_close = streams; }

void warn(const char* text) { say_cant(text); }

void fatal(const char* text) {
  say_cant(text);
  if (streams_to_close != nullptr) {
    close_stream(&streams_to_close->text);
    close_stream(&streams_to_close->index);
    close_stream(&streams_to_close->record);
    // The host's files stay as they were: what this pass wrote goes.
    for (std::string* temporary : {&streams_to_close->index_temporary, &streams_to_close->record_temporary}) {
      if (!temporary->empty()) ::unlink(temporary->c_str());
      temporary->clear();
    }
  }
  if (fatal_exit != nullptr) fatal_exit(1);
  std::exit(1);
}

void set_fatal_exit(FatalExit leave) { fatal_exit = leave; }

}  // namespace nimbnode
