// The state of one run of NIMBnode: settings, counters, the password list, the flag table
// and the three nodelist streams. The run sequence owns one NimbnodeState; the phases take
// it (or the parts they need) by pointer, and a test makes a fresh one or resets it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "nodecomp/flag_table.h"
#include "nodecomp/passwords.h"

namespace nimbnode {

// The settings of a run, from the command line and the build.
struct Settings {
  bool write_files = false;    // -f
  bool national_only = false;  // -s
  bool overseas_only = false;  // -o
  bool skip_hubs = false;      // -h
  bool keep_going = false;     // -k: a list of no or few entries replaces the previous one
  std::string log_path;        // -l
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

// The nodelist text (input), the index and the record stream (outputs). The compile pass
// stores each stream here the moment it opens it, so that fatal closes it. The outputs are
// written under temporary names (here while they exist, so that fatal removes them) and
// take the places of the host's files only once the whole pass went well.
struct NodelistStreams {
  std::FILE* text = nullptr;
  std::FILE* index = nullptr;
  std::FILE* record = nullptr;
  std::string index_temporary;
  std::string record_temporary;
};

// How the compile pass ended with -f.
enum class PassEnd { written, previous_kept };

struct NimbnodeState {
  Settings settings;
  Counters counters;
  std::int64_t written_entries = 0;    // entries written, the header record not counted
  std::int64_t previous_entries = -1;  // in the record file replaced; -1 when there was none
  PasswordList passwords;  // NIMBNODE.PWD, revision 5
  bool passwords_read = false;  // NIMBNODE.PWD was there: the records carry passwords
  FlagTable flag_table;    // nodelist.fon, revision 6
  NodelistStreams streams;
};

// Releases the password list and returns every part to its start (the streams are
// forgotten, not closed).
void reset_state(NimbnodeState* state);

}  // namespace nimbnode
