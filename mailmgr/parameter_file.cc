// The host's network parameter file: its version byte and the own-address table.
#include "mailmgr/parameter_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/bytes.h"
#include "common/console.h"
#include "common/dosfs.h"

void decode_parameters(ParameterData* params) {
  params->own_count = 0;
  // Every table slot is decoded, each entry holding node then net as little-endian 16-bit values.
  for (std::size_t k = 0; k < kOwnAddressMax; ++k) {
    const std::uint8_t* entry = params->raw.data() + kOwnTableOffset + k * kOwnEntrySize;
    params->own[k] = NodeAddress{get_i16le(entry + kOwnEntryNetOffset), get_i16le(entry + kOwnEntryNodeOffset)};
  }
  // The primary address is entry 0 even when own_count ends at 0.
  params->primary = params->own[0];
  while (params->own_count < kOwnAddressMax && params->own[params->own_count].net > 0) ++params->own_count;
}

bool read_parameter_file(const std::string& path, ParameterData* params) {
  int fd = dos::open_file(path, O_RDONLY);
  if (fd < 0) {
    con_printf("Could not open '%s' - exiting\r\n", path.c_str());
    return false;
  }
  // Zeroing first makes bytes past a short file's end read as zero.
  params->raw.fill(0);
  std::size_t got = 0;
  // Reads until raw is full or the file ends, retrying reads interrupted by a signal.
  while (got < params->raw.size()) {
    ssize_t n = read(fd, params->raw.data() + got, params->raw.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      con_printf("Could not read from '%s' - exiting\r\n", path.c_str());
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  // An empty file leaves byte 0 at zero and so fails this check.
  if (params->raw[kParamVersionOffset] != kParamVersion) {
    con_printf("Wrong control file version found in '%s' - exiting\r\n", path.c_str());
    return false;
  }
  decode_parameters(params);
  return true;
}
