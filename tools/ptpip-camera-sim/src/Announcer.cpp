/*
 * Registers the camera as a DNS-SD service and keeps it registered until the object is destroyed.
 * start() stores the name, port and TXT entries, then creates the Avahi client, whose callbacks do
 * the rest on Avahi's own thread: onClient() publishes once the daemon is running, and onGroup()
 * picks another name and publishes again after a collision. The callbacks get the object's address
 * as their user data, so it must stay in place while the thread runs.
 */
#include "Announcer.h"

#include <Ptpsock/PtpipDiscovery.h>
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <cstdio>
#include <iostream>

namespace camsim {

namespace {
// The buffer holds the longest result used here, eight digits and the terminator. "%04X" pads
// 0x1AB to "01AB".
std::string hexText(const char* format, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
}  // namespace

std::vector<std::string> announcementTxt(const Options& o) {
    using namespace ptpip::discovery;
    return {
        std::string(kTxtGuid) + "=" + ptpip::guidToText(o.guid),
        std::string(kTxtName) + "=" + o.name,
        std::string(kTxtVendor) + "=" + hexText("%04X", o.vendor),
        std::string(kTxtProduct) + "=" + hexText("%04X", o.product),
        std::string(kTxtVersion) + "=" + hexText("%08X", ptpip::kProtocolVersion),
        std::string(kTxtProtocols) + "=PTP",
    };
}

Announcer::~Announcer() {
    // The thread stops first so that no callback runs during the teardown, and the poll goes last
    // because the client's watches belong to it. The null checks cover a start() that failed
    // halfway.
    if (poll_) avahi_threaded_poll_stop(poll_);
    if (client_) avahi_client_free(client_);  // frees the entry group too
    if (poll_) avahi_threaded_poll_free(poll_);
}

bool Announcer::start(const Options& options, uint16_t port, std::string& error) {
    name_ = options.name;
    port_ = port;
    // Must be filled before the client exists: avahi_client_new may already call publish(), which
    // reads it.
    txt_ = announcementTxt(options);
    poll_ = avahi_threaded_poll_new();
    if (!poll_) {
        error = "cannot start the DNS-SD thread";
        return false;
    }
    int avahiError = 0;
    client_ = avahi_client_new(
        avahi_threaded_poll_get(poll_), AvahiClientFlags(0),
        [](AvahiClient* c, AvahiClientState s, void* self) { onClient(c, s, self); }, this, &avahiError);
    if (!client_) {
        error = std::string("no DNS-SD daemon: ") + avahi_strerror(avahiError);
        return false;
    }
    if (avahi_threaded_poll_start(poll_) < 0) {
        error = "cannot start the DNS-SD thread";
        return false;
    }
    return true;
}

// Runs on the Avahi thread (or inside avahi_client_new on the caller's).
void Announcer::onClient(AvahiClient* client, int state, void* self) {
    if (state == AVAHI_CLIENT_S_RUNNING) static_cast<Announcer*>(self)->publish(client);
}

void Announcer::onGroup(AvahiEntryGroup* group, int state, void* self) {
    auto* a = static_cast<Announcer*>(self);
    if (state != AVAHI_ENTRY_GROUP_COLLISION) return;
    char* other = avahi_alternative_service_name(a->name_.c_str());
    a->name_ = other;
    avahi_free(other);
    // The group still holds the entry with the old name, and publish() returns early on a group
    // that is not empty.
    avahi_entry_group_reset(group);
    a->publish(avahi_entry_group_get_client(group));
}

void Announcer::publish(AvahiClient* client) {
    if (!group_) {
        group_ = avahi_entry_group_new(
            client, [](AvahiEntryGroup* g, AvahiEntryGroupState s, void* self) { onGroup(g, s, self); },
            this);
        if (!group_) return;
    }
    // The running state can be reported more than once; a filled group is already registered or on
    // its way.
    if (!avahi_entry_group_is_empty(group_)) return;
    AvahiStringList* txt = nullptr;
    for (const std::string& entry : txt_) txt = avahi_string_list_add(txt, entry.c_str());
    const int rc = avahi_entry_group_add_service_strlst(
        group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.c_str(),
        ptpip::discovery::kServiceType, nullptr, nullptr, port_, txt);
    // The list stays the caller's after the call, so it is freed whether or not the service was
    // added.
    avahi_string_list_free(txt);
    if (rc < 0 || avahi_entry_group_commit(group_) < 0)
        std::cerr << "ptpip-camera-sim: cannot announce: " << avahi_strerror(rc) << "\n";
}

}  // namespace camsim
