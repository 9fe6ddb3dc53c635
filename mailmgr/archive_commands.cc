// Mail archive commands of route files (not carried out yet: their lines change nothing).
#include "mailmgr/archive_commands.h"

void archive_to_target(ZarvState&, RouteLine&, ArchiveTarget&, char) {}

void archive_each_node(ZarvState&, RouteLine&, char) {}
