/*
 * Finds cameras through Avahi and tells the DeviceReporter of them. A running daemon leads to a
 * browser, each new service to a resolver, and each resolved service with a valid GUID to an entry
 * in services and one came(). Removal of the service, or loss of the daemon, takes the entry out
 * again with one went(), which keeps the reporter's counts balanced. The callbacks share Impl
 * without a mutex of their own, relying on the poll's lock, and the reporter must outlive the
 * browser.
 */
#include "DnsSdBrowser.h"

#include "DevicePath.h"
#include "Ptpsock/PtpipDiscovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <cctype>
#include <charconv>
#include <tuple>

namespace ptpsock {
namespace {

constexpr size_t kMaxTxtValue = 255;

// Eight digits at most, so that the value fits 32 bits: "ffffffff" passes, while "0x10" fails on
// the x.
bool isHexText(const std::string& text) {
    if (text.empty() || text.size() > 8) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// Only the GUID is required. A missing or malformed vendor, product or version leaves its field at
// the default, and a missing name falls back to the service name.
std::optional<CameraInfo> cameraFromTxt(const std::string& serviceName, const std::vector<std::string>& txt) {
    std::map<std::string, std::string> keys;
    for (const auto& entry : txt) {
        size_t eq = entry.find('=');
        // An entry without "=" or with an overlong value is skipped before it can claim its key,
        // so a later entry with the same key may still count.
        if (eq == std::string::npos || entry.size() - eq - 1 > kMaxTxtValue) continue;
        keys.emplace(entry.substr(0, eq), entry.substr(eq + 1));  // the first of a key counts
    }
    auto guid = ptpip::guidFromText(keys[ptpip::discovery::kTxtGuid]);
    if (!guid) return std::nullopt;
    CameraInfo info;
    info.deviceId = ptpip::guidToText(*guid);
    info.name = keys[ptpip::discovery::kTxtName].empty() ? serviceName : keys[ptpip::discovery::kTxtName];
    if (isHexText(keys[ptpip::discovery::kTxtVendor])) info.vendorId = keys[ptpip::discovery::kTxtVendor];
    if (isHexText(keys[ptpip::discovery::kTxtProduct])) info.productId = keys[ptpip::discovery::kTxtProduct];
    const std::string& version = keys[ptpip::discovery::kTxtVersion];
    if (isHexText(version))
        std::from_chars(version.data(), version.data() + version.size(), info.protocolVersion, 16);
    std::string_view list = keys[ptpip::discovery::kTxtProtocols];
    // Empty items are dropped: "a,,b" gives "a" and "b". Without a further comma the rest is the
    // last item and the list is emptied, which ends the loop.
    while (!list.empty()) {
        size_t comma = list.find(',');
        auto item = list.substr(0, comma);
        if (!item.empty()) info.protocols.emplace_back(item);
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return info;
}

// Every Avahi callback runs on the threaded poll's thread, with its lock held.
struct DnsSdBrowser::Impl {
    using Key = std::tuple<AvahiIfIndex, std::string, std::string>;  // interface, name, domain

    explicit Impl(DeviceReporter& r) : reporter(r) {}

    // Avahi can call this from within avahi_client_new(), before start() has stored the client, so
    // the browser is made from the argument and not from self->client.
    static void onClient(AvahiClient* client, AvahiClientState state, void* data) {
        auto* self = static_cast<Impl*>(data);
        // The browser test keeps a return to the running state from starting a second browser,
        // which would announce the services again. Browsing is limited to IPv4.
        if (state == AVAHI_CLIENT_S_RUNNING && !self->browser) {
            self->browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                                      ptpip::discovery::kServiceType, nullptr,
                                                      AvahiLookupFlags(0), onBrowse, self);
        } else if (state == AVAHI_CLIENT_CONNECTING || state == AVAHI_CLIENT_FAILURE) {
            // The daemon went: so did what it told us of.
            if (self->browser) avahi_service_browser_free(self->browser);
            self->browser = nullptr;
            // One went() per entry, since each entry stands for one came(). On the first connect
            // the map is still empty and nothing is reported.
            for (const auto& [key, path] : self->services) self->reporter.went(path);
            self->services.clear();
        }
    }

    static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                         AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<Impl*>(data);
        if (event == AVAHI_BROWSER_NEW) {
            // The resolver is not kept here: onResolve() frees it after its first event, whether
            // that is a result or a failure.
            avahi_service_resolver_new(self->client, interface, protocol, name, type, domain,
                                       AVAHI_PROTO_INET, AvahiLookupFlags(0), onResolve, self);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            // A service that never resolved, or had no valid GUID, has no entry, so no departure
            // is reported for an arrival nobody heard of.
            auto it = self->services.find(Key{interface, name, domain});
            if (it == self->services.end()) return;
            self->reporter.went(it->second);
            self->services.erase(it);
        }
    }

    static void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                          AvahiResolverEvent event, const char* name, const char*, const char* domain,
                          const char*, const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                          AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<Impl*>(data);
        if (event == AVAHI_RESOLVER_FOUND && address && port != 0) {
            std::vector<std::string> strings;
            // TXT strings are copied by their stored length, not up to a terminating zero, because
            // a TXT value may hold any byte.
            for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item))
                strings.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(item)),
                                     avahi_string_list_get_size(item));
            char host[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(host, sizeof host, address);
            auto info = cameraFromTxt(name, strings);
            auto guid = info ? ptpip::guidFromText(info->deviceId) : std::nullopt;
            Key key{interface, name, domain};
            // A key already present is not reported again, as its single removal could not undo
            // two arrivals. The same camera on two interfaces has two keys and is rightly reported
            // twice.
            if (guid && !self->services.count(key)) {
                std::string path = formatDevicePath({host, port, *guid});
                self->services.emplace(key, path);
                self->reporter.came(path, *info);
            }
        }
        avahi_service_resolver_free(resolver);
    }

    DeviceReporter& reporter;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    // Holds the exact path given to came(), because a removal event brings neither address nor
    // GUID to rebuild it from.
    std::map<Key, std::string> services;
};

DnsSdBrowser::DnsSdBrowser(DeviceReporter& reporter) : impl_(std::make_unique<Impl>(reporter)) {}

DnsSdBrowser::~DnsSdBrowser() {
    // poll is null when start() was not called or could not create it; then there is nothing to
    // free.
    if (!impl_->poll) return;
    // Stopping first ends the poll's thread, so no callback can run while the client and its
    // objects are freed. The poll goes last because the client uses it.
    avahi_threaded_poll_stop(impl_->poll);
    if (impl_->client) avahi_client_free(impl_->client);  // frees the browser and resolvers too
    avahi_threaded_poll_free(impl_->poll);
}

bool DnsSdBrowser::start() {
    impl_->poll = avahi_threaded_poll_new();
    if (!impl_->poll) return false;
    int error = 0;
    // NO_FAIL: keep waiting for a daemon that is not (yet) there.
    avahi_threaded_poll_lock(impl_->poll);
    impl_->client = avahi_client_new(avahi_threaded_poll_get(impl_->poll), AVAHI_CLIENT_NO_FAIL,
                                     Impl::onClient, impl_.get(), &error);
    avahi_threaded_poll_unlock(impl_->poll);
    if (!impl_->client) return false;
    // The thread starts only after client is stored, since onBrowse() reads it. After a failure
    // here or above, the destructor frees what was made.
    return avahi_threaded_poll_start(impl_->poll) == 0;
}

}  // namespace ptpsock
