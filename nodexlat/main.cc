// NIMBxlat: the raw nodelist and its nodediffs become NODELIST.BBS and nodelist.fon.
#include "nodexlat/run.h"

int main(int argc, char** argv) { return nodexlat::run_nimbxlat(argc, argv); }
