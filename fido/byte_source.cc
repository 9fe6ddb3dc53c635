// Bytes a reader walks: an open file, or bytes in memory.
#include "fido/byte_source.h"

#include <algorithm>
#include <cstring>

#include "common/file_io.h"

namespace fido {

std::int64_t read_source(const ByteSource& source, void* out, std::size_t size, std::int64_t offset) {
  // With a descriptor the memory fields are not used, and the offset goes straight to io::read_at.
  if (source.fd >= 0) return io::read_at(source.fd, out, size, offset);
  if (offset < 0) return -1;
  const auto at = static_cast<std::uint64_t>(offset);
  // An offset at or past the end gives 0, which marks the end. Otherwise the count is clipped to
  // the bytes left: size 10, offset 8 and a request of 5 give 2.
  if (at >= source.size) return 0;
  const std::size_t n = std::min<std::uint64_t>(size, source.size - at);
  if (n > 0) std::memcpy(out, source.data + at, n);
  return static_cast<std::int64_t>(n);
}

std::int64_t source_length(const ByteSource& source) {
  if (source.fd >= 0) return io::file_length(source.fd);
  return static_cast<std::int64_t>(source.size);
}

}  // namespace fido
