// Reading and writing file descriptors whole.
#include "common/file_io.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace io {

// Loops until every byte is taken: a short count moves the pointer on and shrinks the rest, EINTR
// repeats the same call, and any other error returns false with errno from write.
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

// Same loop as write_all through pwrite, so the offset moves on by hand: 10 bytes at offset 100,
// taken as 6 then 4, are written at 100 and then at 106.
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
    // Each call asks only for what is still missing, at the offset plus the bytes already got, so
    // a short read resumes where it stopped.
    ssize_t n = ::pread(fd, p + got, size - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A zero count is the end of the file: the count so far, which may be below size, is returned,
    // while an error returns -1 and drops it.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

std::int64_t read_start(int fd, void* data, std::size_t capacity) {
  for (;;) {
    // One pread only: EINTR is retried, but a short count is returned as it is, since the caller
    // reads a count below the capacity as the whole file.
    ssize_t n = ::pread(fd, data, capacity, 0);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

bool write_gathered_at(int fd, const struct iovec* parts, std::size_t count, std::int64_t offset) {
  std::size_t first = 0;  // the first part not yet written whole
  std::size_t done = 0;   // the bytes of that part written already
  for (;;) {
    // Skips the parts already written whole, and empty parts too; done is reset because it counts
    // bytes of the current first part only.
    while (first < count && parts[first].iov_len == done) {
      ++first;
      done = 0;
    }
    if (first == count) return true;
    std::array<struct iovec, IOV_MAX> batch;
    std::size_t n = 0;
    for (std::size_t k = first; k < count && n < batch.size(); ++k, ++n) batch[n] = parts[k];
    // Only the copy in batch is shifted past the bytes of the first part already written, so the
    // caller's array is left alone.
    batch[0].iov_base = static_cast<std::uint8_t*>(batch[0].iov_base) + done;
    batch[0].iov_len -= done;
    ssize_t written = ::pwritev(fd, batch.data(), static_cast<int>(n), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      // No byte taken of a part that has some: the write cannot go on.
      errno = EIO;
      return false;
    }
    offset += written;
    // Counting from the start of the first part: with parts of 3 and 5 bytes, done 1 and 4
    // written, left is 5; the first part's 3 leave 2, so the next round starts 2 bytes into the
    // second part.
    auto left = static_cast<std::size_t>(written) + done;
    while (first < count && left >= parts[first].iov_len) left -= parts[first++].iov_len;
    done = left;
  }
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
    // read_up_to fills the buffer unless the file ended, so a count below 65536, zero included,
    // means everything is read.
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

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
  // The change time's seconds and nanoseconds are joined into one count: 2 s and 5 ns give
  // 2000000005.
  id.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

bool identity_of(int fd, FileIdentity* identity) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *identity = identity_of(st);
  return true;
}

void close_keeping_errno(int fd) {
  // errno is saved because close may set it, while the caller still has the earlier failure to
  // report.
  int saved = errno;
  ::close(fd);
  errno = saved;
}

void close_descriptors(std::vector<int>& fds) {
  // Sorting brings neighbouring numbers together: {8,3,4,5,10} becomes {3,4,5,8,10} and is closed
  // as the run 3 to 5 with one close_range, then 8 and 10 with a close each.
  std::sort(fds.begin(), fds.end());
  for (std::size_t i = 0; i < fds.size();) {
    std::size_t j = i + 1;
    while (j < fds.size() && fds[j] == fds[j - 1] + 1) ++j;
    const auto low = static_cast<unsigned>(fds[i]), high = static_cast<unsigned>(fds[j - 1]);
    // A single descriptor skips close_range, and a failing close_range falls back to closing each
    // descriptor of the run in turn.
    if (j - i == 1 || ::close_range(low, high, 0) != 0) {
      for (std::size_t k = i; k < j; ++k) ::close(fds[k]);
    }
    i = j;
  }
  fds.clear();
}

}  // namespace io
