// Reading and writing file descriptors whole.
#include "common/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace io {

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_at(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

std::int64_t read_at(int fd, void* data, std::size_t size, std::int64_t offset) {
  auto* p = static_cast<std::uint8_t*>(data);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, p + got, size - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

bool read_exact_at(int fd, void* data, std::size_t size, std::int64_t offset) {
  std::int64_t got = read_at(fd, data, size, offset);
  if (got < 0) return false;
  if (static_cast<std::size_t>(got) < size) {
    errno = EIO;
    return false;
  }
  return true;
}

std::int64_t read_up_to(int fd, void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, p + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

bool read_to_end(int fd, std::string* out) {
  std::array<char, 65536> buffer;
  for (;;) {
    std::int64_t n = read_up_to(fd, buffer.data(), buffer.size());
    if (n < 0) return false;
    out->append(buffer.data(), static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < buffer.size()) return true;
  }
}

bool copy_to_end(int in, int out) {
  std::array<std::uint8_t, 32768> buffer;
  for (;;) {
    std::int64_t n = read_up_to(in, buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n > 0 && !write_all(out, buffer.data(), static_cast<std::size_t>(n))) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) return true;
  }
}

std::int64_t file_length(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

void close_keeping_errno(int fd) {
  int saved = errno;
  ::close(fd);
  errno = saved;
}

}  // namespace io
