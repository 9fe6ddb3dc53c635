// The wall clock. For tests that compare bytes holding a time stamp, the environment variable
// NIMB_TEST_TIME (whole seconds since 1970-01-01 00:00 UTC) stands for the clock when it is set.
#pragma once

#include <ctime>

namespace wallclock {

// The time now: NIMB_TEST_TIME when it holds a number, otherwise the system's clock.
std::time_t now();

}  // namespace wallclock
