// The crash test's node: a message path of stored messages, a holding area with packets,
// no-send files, attach lists and a listed mail archive, a control route file with every
// route action, and the model of every message (where it goes, what kind it is), which the
// checker holds the node's files against.
//
// Each message's text begins "CRASH-ID nnnnnn SUM xxxxxxxx\r" and its body follows; SUM is
// the FNV-1a hash of the body, so a message found anywhere tells by itself whether it is
// whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fido/node_address.h"

namespace crash {

constexpr fido::NodeAddress kOwn{100, 5};

// How a message goes: N normal, C crash, H hold, A a file attach (packed like N), R a file
// request (no packed message: a line in the node's request list).
struct ModelMessage {
  int id = 0;
  fido::NodeAddress dest;
  char kind = 'N';
  bool stored = true;  // a stored message in the message path; else packed before the run
};

struct Model {
  std::vector<ModelMessage> messages;  // by id, from 1
};

// Makes the node in dir (which exists): COUNT stored messages and the holding area, from the
// seed. False with a reason when a file cannot be written.
bool make_node(const std::string& dir, int count, unsigned seed, std::string* why);

bool write_model(const std::string& path, const Model& model);
bool read_model(const std::string& path, Model* model);

// The first line of a message's text and its body; the id, or 0 when the text is no model
// message, and whether the body is whole.
std::string message_text(int id, const std::string& body);
int message_id(const std::string& text, bool* whole);

// The request list line of a request message.
std::string request_name(int id);

}  // namespace crash
