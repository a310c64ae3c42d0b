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

bool save(const std::string& adapterGuidText, const std::string& password, std::chrono::milliseconds limit) {
    if (const auto& memory = memoryStore()) {
        memory->passwords[adapterGuidText] = password;
        return true;
    }
    CallDeadline deadline(limit);
    const std::string label = "Lumetra adapter " + adapterGuidText;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), deadline.cancellable(), &error,
        "service", kService, "account", adapterGuidText.c_str(), nullptr);
    if (error) g_error_free(error);
    return stored;
}

}  // namespace lumetra::passwordStore
