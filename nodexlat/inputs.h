// The inputs of a run: raw lists and nodediffs, plain or as the one member of an archive,
// given as files or found in directories. Each is told by its content, never by its name.
#pragma once

#include <string>

#include "nodexlat/xlat_state.h"

namespace nodexlat {

// No list, diff or archive member is read past this size.
constexpr std::uint64_t kInputSizeMax = 64u << 20;

// Examines every input of the command line into state->inputs, reporting what is passed
// over. Returns kExitDone, or kExitInput after reporting an input that cannot be read or
// (given by name) is no list, diff or archive of one.
int gather_inputs(XlatState* state);

// Reads the whole text of an input. False with the reason.
bool load_input(const InputFile& input, std::string* text, std::string* error);

}  // namespace nodexlat
