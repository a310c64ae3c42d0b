// One loopback connection of a client call.
#pragma once

#include <orvel/unique_fd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nimbrel {

class ClientSocket {
public:
    ClientSocket();

    bool IsOpen() const { return m_fd.valid(); }
    // Connects to 127.0.0.1 at the configured daemon port.
    bool Connect();
    bool SendAll(const std::vector<uint8_t>& bytes);
    bool ReadFull(void* buffer, size_t size);
    // Hands the descriptor over (the socket no longer closes it).
    int Release();

private:
    orvel::UniqueFd m_fd;
};

}  // namespace nimbrel
