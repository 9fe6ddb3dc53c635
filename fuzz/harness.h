// What the fuzz targets share: scratch directories made fresh for each input, files written
// and read whole, in-memory files, a quiet console, and the exit hook that brings a program
// that would end back to its target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// A directory of this process under TMPDIR (or /tmp), made on first use, with a trailing "/".
const std::string& process_dir();

// An empty directory "process_dir() + name + /", made anew (whatever was there goes).
std::string fresh_dir(const std::string& name);

// Removes a file or a directory tree; nothing when it is not there.
void remove_tree(const std::string& path);

// Writes the file whole (created or truncated). Aborts when it cannot: the harness's own
// files must be there.
void write_file(const std::string& path, std::string_view bytes);

// The whole file; "" when it cannot be read.
std::string read_file(const std::string& path);

// An anonymous file holding the bytes, open for reading and writing at offset 0.
int memory_file(std::string_view bytes);

// The whole contents of an open file.
std::string file_bytes(int fd);

// Sends what the programs print on the console (standard output) to /dev/null, once.
void quiet_console();

// Runs in the directory for the scope, then returns to the one before.
struct InDirectory {
  explicit InDirectory(const std::string& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
  std::string before;
};

// What the exit hook throws where a program would end the process.
struct ProgramExit {
  int code;
};
[[noreturn]] void throw_program_exit(int code);
// True once the exit hook was called in this process.
bool program_exit_thrown();

// Stops the target with a message when a property of the program's output does not hold:
// a finding like a sanitizer's.
[[noreturn]] void fail(const std::string& what);
inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

}  // namespace fuzz

// The entry points every target defines (the libFuzzer interface).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
