// Lists NetworkManager's Wi-Fi devices and registers and activates connections, all on the
// backend's thread: libnm's client belongs to the context it was made in.
#include "NetworkManagerBackend.h"

#include <NetworkManager.h>

#include <cstring>
#include <future>
#include <thread>

#include "NmConnection.h"
#include "orvel/log.h"

namespace pomelo {

namespace {

// Runs a GLib main loop on a thread of its own and makes the libnm calls there. start waits until
// clientMade tells whether NetworkManager is running; after that, interfaces and startJoin post
// work through call and wait a limited time. A join moves on by callbacks, from connectionAdded to
// activationStarted to stateChanged, with a timer beside them, and the first to reach finish
// decides the outcome. The destructor posts the loop's end and joins the thread, which takes down
// joins and client before it leaves.
constexpr std::size_t kMaxInterfaces = 64;
constexpr std::size_t kMaxInterfaceNameBytes = 15;  // IFNAMSIZ less its terminator
constexpr std::size_t kMaxDefinedNameBytes = 255;

bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

// One join from the connection's registration to its activation's outcome. Owned by the
// backend until the thread ends, so that late libnm callbacks always find it.
struct Join {
    NMDevice* device = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    NMActiveConnection* active = nullptr;
    gulong stateHandler = 0;
    GSource* timeout = nullptr;
    WiFiBackend::JoinDone done;
    bool finished = false;

    ~Join() {
        if (active) g_object_unref(active);
        if (device) g_object_unref(device);
        g_object_unref(cancellable);
    }

    // Ends the join once: stops every watch and, unless the backend is going away, reports.
    void finish(int code, bool report = true) {
        // The first outcome stands. tearDown calls this again for joins that ended long before,
        // and those must not be reported or cleaned up twice.
        if (finished) return;
        finished = true;
        // A libnm call still pending for this join now completes with the cancelled error, which
        // its callback drops without a log line or a report.
        g_cancellable_cancel(cancellable);
        if (timeout) {
            // Destroying detaches the source from the context and the unref gives up the join's
            // own reference; this also holds inside the timer's own callback.
            g_source_destroy(timeout);
            g_source_unref(timeout);
            timeout = nullptr;
        }
        if (stateHandler) g_signal_handler_disconnect(active, stateHandler);
        stateHandler = 0;
        if (report) done(code);
    }
};

// Callers reach the libnm state only by posting work to the thread. The object must outlive that
// thread, since run and the callbacks hold bare pointers to it.
struct NetworkManagerBackend::Impl {
    Limits limits;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    NMClient* client = nullptr;  // thread only, like everything below
    GCancellable* initCancellable = g_cancellable_new();
    bool initPending = false;
    std::promise<bool> ready;
    std::vector<std::unique_ptr<Join>> joins;
    std::thread thread;

    ~Impl() {
        g_object_unref(initCancellable);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Runs `work` on the thread and waits for its result within the call limit.
    template <class R>
    std::optional<R> call(std::function<R()> work) {
        // Shared between caller and queue: a caller that gives up at the limit leaves the task
        // behind, and it may still run later, so the work must own what it uses. An exception in
        // the work is kept by the task and thrown again by get.
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
        std::future<R> result = task->get_future();
        invoke([task] { (*task)(); });
        if (result.wait_for(limits.call) != std::future_status::ready) return std::nullopt;
        return result.get();
    }

    // From another thread this queues a source. On the thread running the context GLib calls the
    // work in place, so a done callback can use call without waiting for itself. The heap copy of
    // the function lives until GLib's destroy notification deletes it.
    void invoke(std::function<void()> work) {
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(work)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    void run() {
        // libnm adopts the thread's default context when the client is made and delivers its
        // callbacks there, so this must precede nm_client_new_async.
        g_main_context_push_thread_default(context);
        initPending = true;
        nm_client_new_async(initCancellable, &Impl::clientMade, this);
        g_main_loop_run(loop);
        tearDown();
        g_main_context_pop_thread_default(context);
    }

    // Sets the promise with or without a client, because start waits on it. A client can exist
    // while the service is not running, and the answer is false then too.
    static void clientMade(GObject*, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->initPending = false;
        GError* error = nullptr;
        self->client = nm_client_new_finish(result, &error);
        const bool running = self->client && nm_client_get_nm_running(self->client);
        if (!self->client && !cancelled(error))
            orvel::logLine(orvel::LogLevel::Warning,
                           std::string("PomeloWiFi: no NetworkManager client: ") + error->message);
        g_clear_error(&error);
        self->ready.set_value(running);
    }

    // Stops every join silently and lets libnm finish its cancelled calls before the client goes.
    void tearDown() {
        for (const std::unique_ptr<Join>& join : joins) join->finish(0, false);
        g_cancellable_cancel(initCancellable);
        while (initPending) g_main_context_iteration(context, TRUE);
        if (client) {
            GObject* watcher = nm_client_get_context_busy_watcher(client);
            // The weak pointer turns null once libnm has no more use for the context; iterating
            // until then lets the cancelled calls deliver their callbacks.
            g_object_add_weak_pointer(watcher, reinterpret_cast<gpointer*>(&watcher));
            g_object_unref(client);
            client = nullptr;
            while (watcher) g_main_context_iteration(context, TRUE);
        }
        // Freed only now, since those late callbacks still receive bare Join pointers.
        joins.clear();
    }

    // The pointers are borrowed from the client and serve only the current piece of work. Both
    // listing and joining use this filter, so a join can only name an interface that passes it.
    std::vector<NMDevice*> wifiDevices() const {
        std::vector<NMDevice*> wifi;
        const GPtrArray* devices = nm_client_get_devices(client);
        for (guint i = 0; devices && i < devices->len && wifi.size() < kMaxInterfaces; ++i) {
            auto* device = static_cast<NMDevice*>(g_ptr_array_index(devices, i));
            const char* name = nm_device_get_iface(device);
            if (NM_IS_DEVICE_WIFI(device) && name && *name && std::strlen(name) <= kMaxInterfaceNameBytes)
                wifi.push_back(device);
        }
        return wifi;
    }

    std::vector<WiFiInterfaceInfo> interfaces() const {
        std::vector<NMDevice*> wifi = wifiDevices();
        std::vector<WiFiInterfaceInfo> list;
        if (wifi.empty()) return list;
        // The names NetworkManager's own clients show: the product name, numbered where two are alike.
        char** names = nm_device_disambiguate_names(wifi.data(), static_cast<int>(wifi.size()));
        for (std::size_t i = 0; i < wifi.size(); ++i) {
            std::string shown = names && names[i] ? names[i] : "";
            // An unmanaged device stays in the list with an empty definedName; so does one whose
            // name exceeds 255 bytes.
            if (!nm_device_get_managed(wifi[i]) || shown.size() > kMaxDefinedNameBytes) shown.clear();
            list.push_back({nm_device_get_iface(wifi[i]), shown});
        }
        g_strfreev(names);
        return list;
    }

    bool startJoin(const std::string& interfaceName, const JoinPlan& plan, WiFiBackend::JoinDone done) {
        NMDevice* device = nullptr;
        for (NMDevice* candidate : wifiDevices())
            if (interfaceName == nm_device_get_iface(candidate)) device = candidate;
        if (!device || !nm_device_get_managed(device)) return false;

        auto join = std::make_unique<Join>();
        join->device = NM_DEVICE(g_object_ref(device));
        join->done = std::move(done);
        NMConnection* connection = makeConnection(plan);
        // The callback needs the loop, so it cannot run before this method returns; by then the
        // timer is set and joins owns the object, whose address stays the same when the vector
        // grows. TRUE saves the connection to disk.
        nm_client_add_connection_async(client, connection, TRUE, join->cancellable, &Impl::connectionAdded,
                                       join.get());
        g_object_unref(connection);

        // One timer spans registration and activation: with a limit of 60 s, a registration that
        // takes 20 s leaves 40 s for the activation.
        join->timeout = g_timeout_source_new(static_cast<guint>(limits.join.count()));
        g_source_set_callback(
            join->timeout,
            [](gpointer data) -> gboolean {
                static_cast<Join*>(data)->finish(kWiFiJoinTimedOut);
                return G_SOURCE_REMOVE;
            },
            join.get(), nullptr);
        g_source_attach(join->timeout, context);
        joins.push_back(std::move(join));
        return true;
    }

    static void connectionAdded(GObject* source, GAsyncResult* result, gpointer data) {
        auto* join = static_cast<Join*>(data);
        GError* error = nullptr;
        NMRemoteConnection* remote = nm_client_add_connection_finish(NM_CLIENT(source), result, &error);
        if (!remote) {
            if (!cancelled(error)) {
                orvel::logLine(
                    orvel::LogLevel::Warning,
                    std::string("PomeloWiFi: NetworkManager refused the connection: ") + error->message);
                join->finish(kWiFiJoinRefused);
            }
            g_error_free(error);
            return;
        }
        // The null argument leaves the choice of access point to NetworkManager.
        nm_client_activate_connection_async(NM_CLIENT(source), NM_CONNECTION(remote), join->device, nullptr,
                                            join->cancellable, &Impl::activationStarted, join);
        g_object_unref(remote);
    }

    static void activationStarted(GObject* source, GAsyncResult* result, gpointer data) {
        auto* join = static_cast<Join*>(data);
        GError* error = nullptr;
        NMActiveConnection* active = nm_client_activate_connection_finish(NM_CLIENT(source), result, &error);
        if (!active) {
            if (!cancelled(error)) {
                orvel::logLine(
                    orvel::LogLevel::Warning,
                    std::string("PomeloWiFi: NetworkManager refused the activation: ") + error->message);
                join->finish(kWiFiJoinRefused);
            }
            g_error_free(error);
            return;
        }
        join->active = active;
        join->stateHandler = g_signal_connect(active, "notify::" NM_ACTIVE_CONNECTION_STATE,
                                              G_CALLBACK(&Impl::stateChanged), join);
        // The state may have settled before the handler was connected, and no notification would
        // follow, so the current state is looked at once here.
        stateChanged(active, nullptr, join);
    }

    // States other than these three change nothing: the join waits for a later notification or the
    // timer.
    static void stateChanged(NMActiveConnection* active, GParamSpec*, gpointer data) {
        auto* join = static_cast<Join*>(data);
        switch (nm_active_connection_get_state(active)) {
            case NM_ACTIVE_CONNECTION_STATE_ACTIVATED:
                join->finish(kWiFiJoinSucceeded);
                break;
            case NM_ACTIVE_CONNECTION_STATE_DEACTIVATING:
            case NM_ACTIVE_CONNECTION_STATE_DEACTIVATED:
                join->finish(kWiFiJoinFailed);
                break;
            default:
                break;
        }
    }
};

std::unique_ptr<NetworkManagerBackend> NetworkManagerBackend::start(Limits limits) {
    auto impl = std::make_unique<Impl>();
    impl->limits = limits;
    std::future<bool> ready = impl->ready.get_future();
    impl->thread = std::thread([raw = impl.get()] { raw->run(); });
    // From here on the backend owns the thread, so that every way out joins it.
    std::unique_ptr<NetworkManagerBackend> backend(new NetworkManagerBackend(std::move(impl)));
    // get is reached only once the value is there. Returning null destroys the backend, which
    // stops the thread even while the client is still being made.
    if (ready.wait_for(limits.call) != std::future_status::ready || !ready.get()) {
        orvel::logLine(orvel::LogLevel::Warning,
                       "PomeloWiFi: NetworkManager is not running or does not answer");
        return nullptr;
    }
    return backend;
}

NetworkManagerBackend::NetworkManagerBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NetworkManagerBackend::~NetworkManagerBackend() {
    // Quitting through the context, not g_main_loop_quit: a quit before the loop runs would be lost.
    impl_->invoke([loop = impl_->loop] { g_main_loop_quit(loop); });
    impl_->thread.join();
}

std::vector<WiFiInterfaceInfo> NetworkManagerBackend::interfaces() {
    Impl* impl = impl_.get();
    return impl->call<std::vector<WiFiInterfaceInfo>>([impl] { return impl->interfaces(); })
        .value_or(std::vector<WiFiInterfaceInfo>{});
}

bool NetworkManagerBackend::startJoin(const std::string& interfaceName, const JoinPlan& plan, JoinDone done) {
    Impl* impl = impl_.get();
    // The name, plan and callback are copied into the work, because it may run after the caller's
    // references have ended.
    return impl
        ->call<bool>([impl, interfaceName, plan, done = std::move(done)] {
            return impl->startJoin(interfaceName, plan, done);
        })
        .value_or(false);
}

}  // namespace pomelo
