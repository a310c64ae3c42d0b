// Answers the network check as its exit status (0: a link to use, 1: none), for tests that run
// it inside network namespaces of their own.
#include "Kondra/Kondra.h"

int main() { return Kondra_CanUseNetwork() == 0 ? 0 : 1; }
