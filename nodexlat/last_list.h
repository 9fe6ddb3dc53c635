// The list translated last time: a run whose list is verified writes it as NODELIST.nnn
// beside NODELIST.BBS, both with one modification time, the second before the run's and a
// fraction of a second of its own (kOutputsNanoseconds). The raw list of that name and time in the output
// directory is the one the outputs were made from; a list put there by other means, or a
// NODELIST.BBS changed since, does not have that time (a file system that keeps no fractions
// never matches, and every list there is taken as new).
#pragma once

#include <time.h>


#include <string>

#include "fido/raw_nodelist.h"

namespace nodexlat {

constexpr long kOutputsNanoseconds = 271828183;

// The modification time the outputs of a run started now get.
struct timespec outputs_time();

// True when the output directory holds NODELIST.BBS and, written with it, a raw list
// NODELIST.nnn whose header date is not older than the header given; *name is that file's
// bare name.
bool translated_before(const std::string& output_dir, const fido::NodelistHeader& header, std::string* name);

}  // namespace nodexlat
