// The transport's time bounds, all in milliseconds.
#pragma once

namespace ptpsock {

struct Timeouts {
    int connectMs = 10000;  // TCP connect and the Init handshake
    // A peer from which nothing was heard for this long is dead: the event
    // connection is probed after a third of it, and a write that makes no
    // progress for this long fails.
    int deadMs = 30000;
    // How long a transaction step may wait for the camera's next byte on the command
    // connection, counted from when it begins to wait and again from each byte that arrives:
    // a camera that answers probes but never the operation does not hold the session for
    // ever, while one that sends slowly but steadily is not cut.
    int transactionMs = 60000;
};

}  // namespace ptpsock
