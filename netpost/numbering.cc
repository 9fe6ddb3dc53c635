// Message numbers and the message given its number.
#include "netpost/numbering.h"

#include <unistd.h>

#include <cerrno>

#include "common/ascii.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "common/whole_file.h"
#include "fido/holding_names.h"

namespace netpost {
namespace {

constexpr int kLargestNumber = 32767;
constexpr char kMessageExtension[] = ".MSG";

// The number a bare name "N.MSG" stands for, or 0.
int number_of(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string::npos || ascii::upper_of(name.substr(dot)) != kMessageExtension) return 0;
  int number = 0;
  for (std::size_t k = 0; k < dot; ++k) {
    if (!ascii::is_digit(name[k])) return 0;
    number = number * 10 + (name[k] - '0');
    if (number > kLargestNumber) return 0;
  }
  return number;
}

}  // namespace

int highest_number(const std::string& message_path) {
  int highest = 0;
  for (const std::string& name : dos::find_files(fido::all_messages_pattern(message_path))) {
    const int number = number_of(name);
    if (number > highest) highest = number;
  }
  return highest;
}

Written write_numbered(const std::string& message_path, int highest, const MessageOf& message, int* number) {
  // The file is synced here before it gets its name, and its directory once it has one, so
  // that a failure of the last step is told apart from a message that is not there.
  whole::Policy policy;
  policy.durability = whole::Durability::unsynced;
  const long pid = static_cast<long>(getpid());
  for (int n = highest + 1; n <= kLargestNumber; ++n) {
    const std::string path = fido::message_name(message_path, n);
    const std::string bytes = message(n);
    const std::string temporary = fido::temporary_name(path, pid);
    // A temporary of this process's id is a dead run's: no living process has the id.
    dos::remove_file(temporary);
    const whole::Content content = [&](int fd) { return io::write_all(fd, bytes) && fsync(fd) == 0; };
    if (whole::create(path, temporary, content, policy)) {
      *number = n;
      return whole::sync_directory(whole::directory_of(path)) ? Written::ok : Written::not_synced;
    }
    if (errno != EEXIST) return Written::not_written;
  }
  errno = ERANGE;
  return Written::not_written;
}

}  // namespace netpost
