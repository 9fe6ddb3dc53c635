// The host's network parameter file: its version byte and the own-address table.
//
// Offset Width Field
//   0      1   format version (14)
//   1    300   other host settings (not used)
// 301     60   own-address table: 15 entries of node (2 bytes) then net (2 bytes)
// Only the first 361 bytes are read; a shorter file reads as zero where it has no bytes.
#pragma once

#include <string>

#include "mailmgr/zarv_state.h"

constexpr std::size_t kParamVersionOffset = 0;
constexpr std::uint8_t kParamVersion = 14;
constexpr std::size_t kOwnTableOffset = 301;
constexpr std::size_t kOwnEntrySize = 4;
constexpr std::size_t kOwnEntryNodeOffset = 0;
constexpr std::size_t kOwnEntryNetOffset = 2;

// Fills the own addresses and the primary address from the file's bytes in params.raw.
void decode_parameters(ParameterData* params);

// Reads the file into params. On failure writes its message ("Could not open '%s' -
// exiting\r\n", "Could not read from ...", "Wrong control file version found in ...") and
// returns false; the run then ends with exit code 1.
bool read_parameter_file(const std::string& path, ParameterData* params);
