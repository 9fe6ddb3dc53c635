// A file-system trace as the tracer writes it with "strace -f -y -xx -s N -e raw=read,pread64":
// one call a line, "PID name(arguments) = RESULT", every text in \xHH escapes, every descriptor
// with the path it stood for at the time ("5<\x2f...>", "AT_FDCWD<\x2f...>"), a call split by
// another process's calls as "PID name(args <unfinished ...>" and "PID <... name resumed>rest",
// and the reads printed raw (descriptor, buffer address and count in hex, the data left out).
//
// Read here: the calls whole (the split ones joined in their process), their arguments split
// at the top level, the result as a number with the path of a returned descriptor; and the
// decoders of a text, a descriptor and a vector of buffers. What a call means to the files is
// the disk model's business (power_cut.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace crash {

struct SysCall {
  int line = 0;                   // its line in the trace, from 1 (the first line of a split call)
  long pid = 0;
  std::string name;               // "openat", "pwrite64", ...
  std::vector<std::string> args;  // as printed, split at the commas outside quotes and brackets
  long long result = -1;          // -1 for an error and for a result the tracer did not see
  std::string result_path;        // "= 5</path>": the returned descriptor's path, decoded
};

// The calls of a trace file in the order they finished (a split call at its resumption); false
// with a reason when the file cannot be read.
bool read_fs_trace(const std::string& path, std::vector<SysCall>* calls, std::string* why);

// One whole line of a call ("PID name(args) = RESULT"); false for a line that holds no
// finished call (a signal, an exit, a call the tracer saw no end of).
bool parse_call_line(std::string_view line, SysCall* call);

// A quoted text ("\x41\x42" or "AB", a trailing "..." of a cut text left out): its bytes.
bool decode_text(std::string_view arg, std::string* bytes);

// A descriptor argument: "5</path>", "AT_FDCWD</path>" (fd -100), "5", "0x5" (raw); the path
// decoded when the tracer printed one.
bool decode_fd(std::string_view arg, int* fd, std::string* path);

// "[{iov_base="...", iov_len=N}, ...]": the buffers' bytes one after another.
bool decode_iovecs(std::string_view arg, std::string* bytes);

// A number as printed: decimal, hex ("0x1f") or negative.
bool decode_number(std::string_view arg, long long* value);

// The call in readable form (texts decoded, long ones shortened) for a report.
std::string describe_call(const SysCall& call);

}  // namespace crash
