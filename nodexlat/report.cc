// Warning and error lines.
#include "nodexlat/report.h"

#include <string>

#include "common/console.h"
#include "nodexlat/xlat_state.h"

namespace nodexlat {

// The prefix, the text and the newline go out in a single error_write call.
void report(std::string_view text) {
  std::string line = std::string(kProgram) + ": ";
  line.append(text);
  line.push_back('\n');
  error_write(line);
}

}  // namespace nodexlat
