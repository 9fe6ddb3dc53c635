// The run's settings and statistics counters.
#pragma once

#include <cstdint>

namespace nimbnode {

struct Settings {
  bool write_files = false;    // -f
  bool national_only = false;  // -s
  bool overseas_only = false;  // -o
  bool skip_hubs = false;      // -h
  int revision = 5;            // fixed when the program is built
  const char* index_name = "NODELIST.IDX";
  const char* record_name = "NODELIST.SYS";
};

// Six signed 16-bit counters that wrap.
struct Counters {
  std::int16_t entries = 0;
  std::int16_t hubs = 0;
  std::int16_t nets = 0;
  std::int16_t regions = 0;
  std::int16_t countries = 0;
  std::int16_t skipped = 0;
};

inline void count(std::int16_t* counter) {
  *counter = static_cast<std::int16_t>(static_cast<std::uint16_t>(*counter) + 1u);
}

}  // namespace nimbnode
