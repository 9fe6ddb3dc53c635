// Bytes a reader walks: an open file, or bytes in memory (a member read from an archive).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fido {

struct ByteSource {
  int fd = -1;  // read from the file when not -1
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// Reads up to size bytes at the offset: the count (fewer only at the end), or -1 on an error.
std::int64_t read_source(const ByteSource& source, void* out, std::size_t size, std::int64_t offset);
// The source's length, or -1 on an error.
std::int64_t source_length(const ByteSource& source);

}  // namespace fido
