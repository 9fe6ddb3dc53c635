// Reading and writing file descriptors whole: one rule for interrupted calls, short counts
// and the end of the file, used by every file of the project.
//
// Every function retries a call interrupted by a signal (EINTR) and goes on after a short
// count. A failure returns false (or -1) with errno set; reading past the end of the file
// is a failure with errno EIO where the caller asked for an exact count.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace io {

// Writes all the bytes at the descriptor's position.
bool write_all(int fd, const void* data, std::size_t size);
inline bool write_all(int fd, std::string_view bytes) { return write_all(fd, bytes.data(), bytes.size()); }

// Writes all the bytes at the offset (the descriptor's position is left alone).
bool write_at(int fd, const void* data, std::size_t size, std::int64_t offset);

// Reads exactly size bytes at the offset. A file that ends first gives false with errno EIO.
bool read_exact_at(int fd, void* data, std::size_t size, std::int64_t offset);

// Reads up to size bytes at the offset, fewer only at the end of the file. Returns the
// count, or -1 on an error.
std::int64_t read_at(int fd, void* data, std::size_t size, std::int64_t offset);

// Reads a file from its start with one call: a regular file gives fewer bytes than asked only
// at its end, so a count below the capacity is the whole file, and the capacity itself means
// the file may go on. Returns the count, or -1 on an error.
std::int64_t read_start(int fd, void* data, std::size_t capacity);

// Writes the parts one after the other at the offset, as one gathered write where the system
// takes them all at once (the descriptor's position is left alone).
bool write_gathered_at(int fd, const struct iovec* parts, std::size_t count, std::int64_t offset);

// Reads at the descriptor's position until size bytes or the end of the file. Returns the
// count, or -1 on an error.
std::int64_t read_up_to(int fd, void* data, std::size_t size);

// Reads the rest of the file from the descriptor's position. False on an error.
bool read_to_end(int fd, std::string* out);

// Copies the rest of the input (from its position) to the output (at its position).
bool copy_to_end(int in, int out);

// The file's length, or -1 with errno set.
std::int64_t file_length(int fd);

// What tells one file from another, and its length and change time then (the change time,
// which no writer can set, in nanoseconds). All zero: not known.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity a file's status gives.
FileIdentity identity_of(const struct stat& st);

// The identity of the file open at the descriptor; false with errno set.
bool identity_of(int fd, FileIdentity* identity);

// Closes the descriptor and keeps the errno of an earlier failure.
void close_keeping_errno(int fd);

// Closes every descriptor of the list and empties it: descriptors with neighbouring numbers
// go with one call where the system closes a range at once.
void close_descriptors(std::vector<int>& fds);

}  // namespace io
