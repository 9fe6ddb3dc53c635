// The wall clock, which a test can fix.
#include "common/clock.h"

#include <cstdlib>

namespace wallclock {

std::time_t now() {
  const char* text = std::getenv("NIMB_TEST_TIME");
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end == '\0' && value >= 0) return static_cast<std::time_t>(value);
  }
  return std::time(nullptr);
}

}  // namespace wallclock
