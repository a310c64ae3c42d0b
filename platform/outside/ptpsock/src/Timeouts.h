#pragma once

namespace ptpsock {

struct Timeouts {
    int connectMs = 10000;  // TCP connect and the Init handshake
    // A peer from which nothing was heard for this long is dead: the event
    // connection is probed after a third of it, and a write that makes no
    // progress for this long fails.
    int deadMs = 30000;
};

}  // namespace ptpsock
