// NIMBnode: compiles NODELIST.BBS into NODELIST.SYS and NODELIST.IDX for the host.
#include "nodecomp/run.h"

#ifndef NIMB_NODELIST_REVISION
#define NIMB_NODELIST_REVISION 5
#endif

int main(int argc, char** argv) { return nimbnode::run_nimbnode(NIMB_NODELIST_REVISION, argc, argv); }
