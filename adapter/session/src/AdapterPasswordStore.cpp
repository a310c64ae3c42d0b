#include "Adapter/AdapterPasswordStore.h"

#include <libsecret/secret.h>

#include <orvel/mutex.h>

#include <condition_variable>
#include <thread>

namespace lumetra::passwordStore {

namespace {

const SecretSchema* schema() {
    static const SecretSchema kSchema = [] {
        SecretSchema s{};
        s.name = "com.orvel.Lumetra.AdapterPassword";
        // Items are found by their two attributes alone, also when another tool stored them.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &kSchema;
}

// Cancels the keyring call running on this thread when it takes longer than the limit.
class CallDeadline {
public:
    explicit CallDeadline(std::chrono::milliseconds limit)
        : cancellable_(g_cancellable_new()), watch_([this, limit] {
              orvel::MutexLock lock(mutex_);
              if (!done_.wait_for(lock.native(), limit,
                                  [this]() ORVEL_REQUIRES(mutex_) { return finished_; }))
                  g_cancellable_cancel(cancellable_);
          }) {}
    ~CallDeadline() {
        {
            orvel::MutexLock lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        watch_.join();
        g_object_unref(cancellable_);
    }
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;
    GCancellable* cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    orvel::Mutex mutex_;
    std::condition_variable done_;
    bool finished_ ORVEL_GUARDED_BY(mutex_) = false;
    std::thread watch_;
};

std::shared_ptr<MemoryStore>& memoryStore() {
    static std::shared_ptr<MemoryStore> store;
    return store;
}

}  // namespace

void useMemoryStore(std::shared_ptr<MemoryStore> store) { memoryStore() = std::move(store); }

std::string load(const std::string& adapterGuidText, std::chrono::milliseconds limit) {
    if (const auto& memory = memoryStore()) {
        const auto found = memory->passwords.find(adapterGuidText);
        return found == memory->passwords.end() ? std::string() : found->second;
    }
    CallDeadline deadline(limit);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), deadline.cancellable(), &error, "service", kService,
                                                "account", adapterGuidText.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!secret) return {};
    std::string password(secret);
    secret_password_free(secret);  // wipes the keyring's copy
    return password;
}

namespace {

bool storeIn(const char* collection, const std::string& adapterGuidText, const std::string& password,
             GCancellable* cancellable) {
    const std::string label = "Lumetra adapter " + adapterGuidText;
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(schema(), collection, label.c_str(), password.c_str(), cancellable, &error,
                                   "service", kService, "account", adapterGuidText.c_str(), nullptr);
    if (error) g_error_free(error);
    return stored;
}

// The user has no default collection (the alias names none, or a "login" keyring that was never
// made): a new one under the alias "default", as a desktop's keyring tool makes it. The keyring
// may ask the person for its password; without anyone to ask it refuses.
bool makeDefaultCollection(GCancellable* cancellable) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, &error);
    if (!service) {
        if (error) g_error_free(error);
        return false;
    }
    SecretCollection* existing = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
    if (error) g_clear_error(&error);
    bool made = false;
    if (existing) {
        g_object_unref(existing);
    } else {
        SecretCollection* collection = secret_collection_create_sync(
            service, "Login", SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_CREATE_NONE, cancellable, &error);
        if (error) g_clear_error(&error);
        if (collection) {
            made = true;
            g_object_unref(collection);
        }
    }
    g_object_unref(service);
    return made;
}

}  // namespace

Kept keep(const std::string& adapterGuidText, const std::string& password, std::chrono::milliseconds limit) {
    if (const auto& memory = memoryStore()) {
        if (memory->keepsNothing) return Kept::No;
        memory->passwords[adapterGuidText] = password;
        return Kept::Stored;
    }
    CallDeadline deadline(limit);
    if (storeIn(SECRET_COLLECTION_DEFAULT, adapterGuidText, password, deadline.cancellable()))
        return Kept::Stored;
    if (g_cancellable_is_cancelled(deadline.cancellable())) return Kept::No;
    if (makeDefaultCollection(deadline.cancellable()) &&
        storeIn(SECRET_COLLECTION_DEFAULT, adapterGuidText, password, deadline.cancellable()))
        return Kept::Stored;
    if (g_cancellable_is_cancelled(deadline.cancellable())) return Kept::No;
    return storeIn(SECRET_COLLECTION_SESSION, adapterGuidText, password, deadline.cancellable())
               ? Kept::ForThisRun
               : Kept::No;
}

bool save(const std::string& adapterGuidText, const std::string& password, std::chrono::milliseconds limit) {
    return keep(adapterGuidText, password, limit) != Kept::No;
}

}  // namespace lumetra::passwordStore
