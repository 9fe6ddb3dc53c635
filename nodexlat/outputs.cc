// Writing the outputs whole and together.
#include "nodexlat/outputs.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "common/dosfs.h"
#include "common/file_io.h"
#include "common/whole_file.h"
#include "fido/holding_names.h"
#include "fido/raw_nodelist.h"

namespace nodexlat {

namespace {

constexpr std::size_t kRawBlockLines = 1024;
constexpr char kFirstOutput[] = "NODELIST.BBS";

// A raw list in its standard form, a block of lines at a time.
bool write_raw_list(int fd, const std::vector<std::string_view>& lines) {
  std::string block;
  for (std::size_t at = 0; at < lines.size(); at += kRawBlockLines) {
    block.clear();
    const std::size_t n = std::min(kRawBlockLines, lines.size() - at);
    fido::append_standard_lines(std::span(lines).subspan(at, n), &block);
    if (!io::write_all(fd, block)) return false;
  }
  return io::write_all(fd, std::string_view(&fido::kEndOfFileMark, 1));
}

// The directory as an absolute path ending in "/": the record of a replacement names its
// files so that a run started elsewhere finishes it.
bool absolute_directory(const std::string& dir, std::string* prefix) {
  char* real = ::realpath(dos::resolve(dir.empty() ? "." : dir).c_str(), nullptr);
  if (real == nullptr) return false;
  *prefix = real;
  std::free(real);
  if (prefix->back() != '/') prefix->push_back('/');
  return true;
}

}  // namespace

std::string swap_record(const std::string& dir) {
  std::string prefix;
  if (!absolute_directory(dir, &prefix)) return {};
  return fido::swap_record_name(prefix + kFirstOutput);
}

bool write_outputs(const std::string& dir, const std::vector<OutputFile>& files, const struct timespec& stamp,
                   std::string* error) {
  std::string prefix;
  if (!absolute_directory(dir, &prefix)) {
    *error = "cannot write into " + dir + ": " + std::strerror(errno);
    return false;
  }
  const long pid = static_cast<long>(::getpid());
  std::vector<whole::Part> parts;
  for (const OutputFile& file : files) {
    const std::string path = dos::resolve(prefix + file.name);
    whole::Content content = [&file, &stamp](int fd) {
      const bool written = file.raw_list != nullptr ? write_raw_list(fd, *file.raw_list) : io::write_all(fd, *file.bytes);
      const struct timespec times[2] = {stamp, stamp};
      return written && ::futimens(fd, times) == 0;
    };
    parts.push_back({path, fido::temporary_name(path, pid), fido::previous_name(path, pid), content});
  }
  // A new file gets the old file's mode and group.
  const whole::Policy policy{whole::Durability::synced, whole::ModeFrom::old_file, 0666};
  std::size_t failed = 0;
  if (whole::replace_together(parts, fido::swap_record_name(prefix + kFirstOutput), policy, &failed)) return true;
  std::string where = dir;
  if (where.empty() || !dos::is_separator(where.back())) where.push_back('/');
  *error = "cannot write " + (failed < files.size() ? where + files[failed].name : "into " + dir) + ": " +
           std::strerror(errno);
  return false;
}

}  // namespace nodexlat
