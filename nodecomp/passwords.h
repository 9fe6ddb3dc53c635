// The password file NIMBNODE.PWD: one "net/node password" per line.
#pragma once

#include <cstdint>
#include <string_view>

namespace nimbnode {

constexpr std::size_t kPasswordMax = 6;

struct PasswordRecord {
  std::int16_t net = 0;
  std::int16_t node = 0;
  char password[kPasswordMax + 1] = {};  // NUL-terminated, zero after the text
  PasswordRecord* next = nullptr;
};

// The records of the file, in file order.
struct PasswordList {
  PasswordRecord* head = nullptr;
  PasswordRecord* tail = nullptr;
};

// Parses one line as read (line feed included). Prints the reason for a rejected line to
// the error output. Returns true and fills *record when the line is accepted.
bool parse_pwd(std::string_view line, PasswordRecord* record);

// Reads the named file into the list. Returns false, printing nothing, when it cannot be
// opened. Running out of memory for a record ends the run through fatal.
bool load_passwords(const char* name, PasswordList* list);

// The password of the first record for net/node, or nullptr when none is listed.
const char* find_password(const PasswordList& list, std::int16_t net, std::int16_t node);

// Releases every record of the list.
void clear_passwords(PasswordList* list);

}  // namespace nimbnode
