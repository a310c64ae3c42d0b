// A bundle whose entry fails with a status of its own and stores nothing.
#include "Ptpsock/PtpiTransport.h"

extern "C" __attribute__((visibility("default"))) PtpiStatus PtpiCreateTransport(PtpiTransport**) {
    return 0x800700AA;
}
