// NIMBpost: writes one netmail message into the message path.
#include "netpost/run.h"

int main(int argc, char** argv) { return netpost::run_nimbpost(argc, argv); }
