// The state of one run of NIMBpost: its options, the node's addresses and what is posted.
#pragma once

#include "fido/node_settings.h"
#include "fido/parameter_file.h"
#include "netpost/options.h"
#include "netpost/post_message.h"

namespace netpost {

struct PostState {
  Options options;
  fido::ParameterData params;
  fido::NodeSettings node;  // zone 0 without a node settings file
  Post post;
};

}  // namespace netpost
