// The host's network parameter file: its version byte and the own-address table.
#include "fido/parameter_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/bytes.h"
#include "common/dosfs.h"
#include "common/file_io.h"

namespace fido {

// Reads all kOwnAddressMax slots, then counts only the leading run whose net is above 0: with nets
// 2, 2, 0, 5 the count is 2, and the fourth entry is stored in own but not counted.
void decode_parameters(ParameterData* params) {
  params->own_count = 0;
  for (std::size_t k = 0; k < kOwnAddressMax; ++k) {
    const std::uint8_t* entry = params->raw.data() + kOwnTableOffset + k * kOwnEntrySize;
    params->own[k] = NodeAddress{get_i16le(entry + kOwnEntryNetOffset), get_i16le(entry + kOwnEntryNodeOffset)};
  }
  params->primary = params->own[0];
  while (params->own_count < kOwnAddressMax && params->own[params->own_count].net > 0) ++params->own_count;
}

ParameterRead read_parameter_file(const std::string& path, ParameterData* params) {
  int fd = dos::open_file(path, O_RDONLY);
  if (fd < 0) return ParameterRead::cannot_open;
  // Zeroing first means that, after a short read, raw holds no bytes from an earlier call.
  params->raw.fill(0);
  const std::int64_t got = io::read_up_to(fd, params->raw.data(), params->raw.size());
  ::close(fd);
  // A failed read (a negative count) and a short file both give cannot_read, and the version byte
  // is checked only once all kParameterFileSize bytes arrived.
  if (got < static_cast<std::int64_t>(params->raw.size())) return ParameterRead::cannot_read;
  if (params->raw[kParamVersionOffset] != kParamVersion) return ParameterRead::wrong_version;
  decode_parameters(params);
  return ParameterRead::ok;
}

bool is_own_address(const ParameterData& params, NodeAddress address) {
  for (std::size_t k = 0; k < params.own_count; ++k) {
    if (params.own[k] == address) return true;
  }
  return false;
}

}  // namespace fido
