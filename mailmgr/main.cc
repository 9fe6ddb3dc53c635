// Zarv: the outbound mail manager.
#include "common/console.h"

int main() {
  con_write("Zarv [1.04]\r\n\n");
  return 1;
}
