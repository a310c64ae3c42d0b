// One loopback connection of a client call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ClientSocket {
public:
    ClientSocket();
    ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Connects to 127.0.0.1 at the configured daemon port.
    bool Connect();
    bool SendAll(const std::vector<uint8_t>& bytes);
    bool ReadFull(void* buffer, size_t size);
    // Hands the descriptor over (the socket no longer closes it).
    int Release();

private:
    int m_fd;
};
