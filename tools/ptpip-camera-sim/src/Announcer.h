// Publishes the camera through DNS-SD (Avahi) while it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CommandLine.h"

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;

namespace camsim {

// The TXT record of the camera, "key=value" each.
std::vector<std::string> announcementTxt(const Options& options);

class Announcer {
public:
    Announcer() = default;
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;
    ~Announcer();

    // False with `error` set when no Avahi daemon can be reached.
    bool start(const Options& options, uint16_t port, std::string& error);

private:
    static void onClient(AvahiClient* client, int state, void* self);
    static void onGroup(AvahiEntryGroup* group, int state, void* self);
    void publish(AvahiClient* client);

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    std::string name_;
    uint16_t port_ = 0;
    std::vector<std::string> txt_;
};

}  // namespace camsim
