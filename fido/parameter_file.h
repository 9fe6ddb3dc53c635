// The host's network parameter file: its version byte and the own-address table.
//
// Offset Width Field
//   0      1   format version (14)
//   1    300   other host settings (not used)
// 301     60   own-address table: 15 entries of node (2 bytes) then net (2 bytes)
// Only the first 361 bytes are read; a shorter file is no parameter file of this version.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fido/node_address.h"

namespace fido {

constexpr std::size_t kParameterFileSize = 361;
constexpr std::size_t kParamVersionOffset = 0;
constexpr std::uint8_t kParamVersion = 14;
constexpr std::size_t kOwnTableOffset = 301;
constexpr std::size_t kOwnEntrySize = 4;
constexpr std::size_t kOwnEntryNodeOffset = 0;
constexpr std::size_t kOwnEntryNetOffset = 2;
constexpr std::size_t kOwnAddressMax = 15;

// What the host's parameter file gives: its first bytes and the own addresses.
struct ParameterData {
  std::array<std::uint8_t, kParameterFileSize> raw{};  // the file's first bytes
  std::size_t own_count = 0;                           // leading entries with a net above 0
  std::array<NodeAddress, kOwnAddressMax> own{};       // entries 0 to own_count - 1 count
  NodeAddress primary;                                 // entry 0, even when own_count is 0
};

// Fills the own addresses and the primary address from the file's bytes in params.raw.
void decode_parameters(ParameterData* params);

enum class ParameterRead { ok, cannot_open, cannot_read, wrong_version };

// Reads the file (found without regard to case) into params. A file shorter than
// kParameterFileSize cannot be read as one.
ParameterRead read_parameter_file(const std::string& path, ParameterData* params);

// True when the address is one of the own addresses.
bool is_own_address(const ParameterData& params, NodeAddress address);

}  // namespace fido
