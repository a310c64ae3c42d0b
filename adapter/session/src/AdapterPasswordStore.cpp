#include "Adapter/AdapterPasswordStore.h"

#include <libsecret/secret.h>

#include <orvel/mutex.h>
#include <orvel/run_loop.h>

#include <condition_variable>
#include <system_error>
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

// Cancels the keyring call running on this thread when it takes longer than the limit. The time a
// prompt of the keyring is up (a new keyring's password, an unlock) is the person's and does not
// count: the limit starts again once the prompt is answered. A prompt up longer than its own limit
// is dismissed.
class CallDeadline {
public:
    CallDeadline(std::chrono::milliseconds limit, std::chrono::milliseconds promptLimit,
                 std::function<void()> promptUp = {})
        : promptUp_(std::move(promptUp)),
          cancellable_(g_cancellable_new()),
          promptCancellable_(g_cancellable_new()),
          watch_([this, limit, promptLimit] { watch(limit, promptLimit); }) {}
    ~CallDeadline() {
        {
            orvel::MutexLock lock(mutex_);
            finished_ = true;
        }
        changed_.notify_one();
        watch_.join();
        g_object_unref(promptCancellable_);
        g_object_unref(cancellable_);
    }
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;
    GCancellable* cancellable() const { return cancellable_; }
    // What the prompts of the calls run under: cancelled, the keyring dismisses its prompt.
    GCancellable* promptCancellable() const { return promptCancellable_; }

    void promptShown() {
        {
            orvel::MutexLock lock(mutex_);
            ++prompts_;
            ++shown_;
        }
        changed_.notify_one();
        if (promptUp_) promptUp_();
    }
    // How many prompts the calls under this deadline have shown.
    int promptsShown() {
        orvel::MutexLock lock(mutex_);
        return shown_;
    }
    void promptAnswered() {
        {
            orvel::MutexLock lock(mutex_);
            --prompts_;
        }
        changed_.notify_one();
    }

private:
    void watch(std::chrono::milliseconds limit, std::chrono::milliseconds promptLimit) {
        orvel::MutexLock lock(mutex_);
        while (!finished_) {
            if (prompts_ > 0) {
                const auto answered = [this]() ORVEL_REQUIRES(mutex_) { return finished_ || prompts_ == 0; };
                // Nobody answered in time (nobody at the screen): the prompt goes, as if dismissed.
                if (!changed_.wait_for(lock.native(), promptLimit, answered)) {
                    g_cancellable_cancel(promptCancellable_);
                    changed_.wait(lock.native(), answered);
                }
                continue;
            }
            if (!changed_.wait_for(lock.native(), limit,
                                   [this]() ORVEL_REQUIRES(mutex_) { return finished_ || prompts_ > 0; })) {
                g_cancellable_cancel(cancellable_);
                return;
            }
        }
    }

    const std::function<void()> promptUp_;
    GCancellable* cancellable_;
    GCancellable* promptCancellable_;
    orvel::Mutex mutex_;
    std::condition_variable changed_;
    bool finished_ ORVEL_GUARDED_BY(mutex_) = false;
    int prompts_ ORVEL_GUARDED_BY(mutex_) = 0;  // up now
    int shown_ ORVEL_GUARDED_BY(mutex_) = 0;
    std::thread watch_;
};

// The deadline a service instance's calls run under, for its prompts.
constexpr char kDeadlineKey[] = "lumetra-call-deadline";

// The Secret Service as libsecret gives it, but every prompt it performs holds the deadline of the
// call that led to it until the person has answered.
using PromptAsync = void (*)(SecretService*, SecretPrompt*, const GVariantType*, GCancellable*,
                             GAsyncReadyCallback, gpointer);
PromptAsync g_libsecretPromptAsync = nullptr;

struct PromptAnswer {
    CallDeadline* deadline;
    GAsyncReadyCallback callback;
    gpointer data;
};

void promptWithoutDeadline(SecretService* self, SecretPrompt* prompt, const GVariantType* returnType,
                           GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    auto* deadline = static_cast<CallDeadline*>(g_object_get_data(G_OBJECT(self), kDeadlineKey));
    if (!deadline) return g_libsecretPromptAsync(self, prompt, returnType, cancellable, callback, data);
    deadline->promptShown();
    // While it is up only the prompt's own limit counts, so the call's deadline does not end it.
    g_libsecretPromptAsync(
        self, prompt, returnType, deadline->promptCancellable(),
        [](GObject* source, GAsyncResult* result, gpointer answerData) {
            const PromptAnswer answer = *static_cast<PromptAnswer*>(answerData);
            delete static_cast<PromptAnswer*>(answerData);
            answer.deadline->promptAnswered();
            answer.callback(source, result, answer.data);
        },
        new PromptAnswer{deadline, callback, data});
}

GType waitingServiceType() {
    static const GType type = g_type_register_static_simple(
        SECRET_TYPE_SERVICE, "LumetraPromptWaitingService", sizeof(SecretServiceClass),
        [](gpointer klass, gpointer) {
            auto* service = static_cast<SecretServiceClass*>(klass);
            g_libsecretPromptAsync = service->prompt_async;
            service->prompt_async = promptWithoutDeadline;
        },
        sizeof(SecretService), nullptr, GTypeFlags(0));
    return type;
}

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
    CallDeadline deadline(limit, kPromptLimit);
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

bool storeIn(SecretService* service, const char* collection, const std::string& adapterGuidText,
             const std::string& password, GCancellable* cancellable) {
    const std::string label = "Lumetra adapter " + adapterGuidText;
    GHashTable* attributes =
        secret_attributes_build(schema(), "service", kService, "account", adapterGuidText.c_str(), nullptr);
    SecretValue* value = secret_value_new(password.c_str(), -1, "text/plain");
    GError* error = nullptr;
    const gboolean stored = secret_service_store_sync(service, schema(), attributes, collection,
                                                      label.c_str(), value, cancellable, &error);
    if (error) g_error_free(error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    return stored;
}

// The user has no default collection (the alias names none, or a "login" keyring that was never
// made): a new one under the alias "default", as a desktop's keyring tool makes it. The keyring
// asks the person for its password (without anyone to ask it refuses). The object path of the
// collection the person made; empty when there is one already or none was made.
std::string makeDefaultCollection(SecretService* service, GCancellable* cancellable) {
    GError* error = nullptr;
    SecretCollection* existing = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
    if (error) g_clear_error(&error);
    if (existing) {
        g_object_unref(existing);
        return {};
    }
    SecretCollection* collection = secret_collection_create_sync(
        service, "Login", SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_CREATE_NONE, cancellable, &error);
    if (error) g_clear_error(&error);
    if (!collection) return {};
    std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
    g_object_unref(collection);
    return path;
}

Kept keepInKeyring(const std::string& adapterGuidText, const std::string& password,
                   std::chrono::milliseconds limit, std::chrono::milliseconds promptLimit,
                   std::function<void()> promptUp) {
    CallDeadline deadline(limit, promptLimit, std::move(promptUp));
    GError* error = nullptr;
    SecretService* service = secret_service_open_sync(
        waitingServiceType(), nullptr, SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &error);
    if (error) g_error_free(error);
    if (!service) return Kept::No;
    g_object_set_data(G_OBJECT(service), kDeadlineKey, &deadline);
    const Kept kept = [&] {
        GCancellable* cancellable = deadline.cancellable();
        // Where the user has no default collection the keyring is asked to make one, and stores the
        // password in the collection the person makes in its prompt, however long they take.
        if (storeIn(service, SECRET_COLLECTION_DEFAULT, adapterGuidText, password, cancellable))
            return Kept::Stored;
        if (g_cancellable_is_cancelled(cancellable)) return Kept::No;
        // A person who dismissed the keyring's prompt is not asked again.
        if (deadline.promptsShown() == 0) {
            const std::string made = makeDefaultCollection(service, cancellable);
            if (!made.empty() && storeIn(service, made.c_str(), adapterGuidText, password, cancellable))
                return Kept::Stored;
            if (g_cancellable_is_cancelled(cancellable)) return Kept::No;
        }
        return storeIn(service, SECRET_COLLECTION_SESSION, adapterGuidText, password, cancellable)
                   ? Kept::ForThisRun
                   : Kept::No;
    }();
    g_object_set_data(G_OBJECT(service), kDeadlineKey, nullptr);
    g_object_unref(service);
    return kept;
}

}  // namespace

Kept keep(const std::string& adapterGuidText, const std::string& password, std::chrono::milliseconds limit,
          std::chrono::milliseconds promptLimit, const PromptShown& promptShown) {
    if (const auto& memory = memoryStore()) {
        if (memory->keepsNothing) return Kept::No;
        memory->passwords[adapterGuidText] = password;
        return memory->forThisRunOnly ? Kept::ForThisRun : Kept::Stored;
    }
    // The keyring's calls run on a thread of their own while this thread's run loop goes on, as in
    // a modal session: the caller's windows redraw and answer while the keyring's prompt is up.
    orvel::RunLoop& loop = orvel::RunLoop::current();
    bool done = false;
    Kept kept = Kept::No;
    // On the caller's loop, as a window wants it, ahead of the end of the calls.
    std::function<void()> promptUp;
    if (promptShown) promptUp = [&loop, &promptShown] { loop.perform(promptShown); };
    std::thread calls;
    try {
        calls = std::thread([&] {
            kept = keepInKeyring(adapterGuidText, password, limit, promptLimit, std::move(promptUp));
            loop.perform([&done] { done = true; });
        });
    } catch (const std::system_error&) {
        // No thread to be had: the calls run on this thread, and its windows wait for them.
        return keepInKeyring(adapterGuidText, password, limit, promptLimit, {});
    }
    while (!done) loop.runOnce(std::chrono::hours(1));
    calls.join();
    return kept;
}

bool save(const std::string& adapterGuidText, const std::string& password, std::chrono::milliseconds limit) {
    return keep(adapterGuidText, password, limit) != Kept::No;
}

}  // namespace lumetra::passwordStore
