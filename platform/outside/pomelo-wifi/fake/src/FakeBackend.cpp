// The property-list fake: its interfaces, each join's outcome, and a record of the calls.
#include "PomeloWiFi/FakeBackend.h"

#include <fstream>

#include "orvel/plist.h"
#include "orvel/small_file.h"

namespace pomelo {

namespace {

// Turns a property list into a backend with scripted answers. load reads the bytes, fromValue
// checks the whole dictionary before building anything, and the lists stay fixed from then on.
// startJoin picks the next scripted outcome and gives it to a thread that waits out the delay and
// calls done. The mutex guards the join counter, the thread list and the appends to the log, while
// the stop flag lets the destructor cut the waits short.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;
constexpr std::size_t kMaxEntries = 64;
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::int64_t kMaxDelayMilliseconds = 600'000;
constexpr std::int64_t kMaxResult = 255;

// Null has two meanings: for a missing key the error is left alone, for a wrong type or more than
// 64 entries it is set.
const orvel::Value::Array* arrayAt(const orvel::Value& settings, const char* key, std::string* error) {
    const orvel::Value* value = settings.find(key);
    if (!value) return nullptr;
    const orvel::Value::Array* array = value->asArray();
    if (!array || array->size() > kMaxEntries) {
        *error = std::string(key) + " must be an array of at most 64 entries";
        return nullptr;
    }
    return array;
}

std::optional<std::string> textAt(const orvel::Value& entry, const char* key) {
    const orvel::Value* value = entry.find(key);
    const std::string* text = value ? value->asString() : nullptr;
    if (!text || text->size() > kMaxNameBytes) return std::nullopt;
    return *text;
}

// A missing key gives the fallback; a value that is no integer, is negative or exceeds max gives
// nothing. With max 255, 255 passes and 256 is refused.
std::optional<std::int64_t> numberAt(const orvel::Value& entry, const char* key, std::int64_t fallback,
                                     std::int64_t max) {
    const orvel::Value* value = entry.find(key);
    if (!value) return fallback;
    const std::optional<std::int64_t> number = value->asInteger() ? value->toInt64() : std::nullopt;
    if (!number || *number < 0 || *number > max) return std::nullopt;
    return number;
}

}  // namespace

std::unique_ptr<FakeBackend> FakeBackend::load(const std::filesystem::path& file, std::string* error) {
    const std::optional<std::string> bytes = orvel::readSmallFile(file, kMaxFileBytes, error);
    if (!bytes) return nullptr;
    const orvel::PlistResult read = orvel::readPlist(*bytes);
    if (!read) {
        *error = read.error;
        return nullptr;
    }
    return fromValue(*read.value, error);
}

std::unique_ptr<FakeBackend> FakeBackend::fromValue(const orvel::Value& settings, std::string* error) {
    if (!settings.asDictionary()) {
        *error = "the fake's settings must be a dictionary";
        return nullptr;
    }
    // Text left from an earlier call must go first, because the check after both lists takes a
    // non-empty error for a malformed array.
    error->clear();
    std::vector<WiFiInterfaceInfo> interfaces;
    if (const orvel::Value::Array* list = arrayAt(settings, "Interfaces", error)) {
        for (const orvel::Value& entry : *list) {
            std::optional<std::string> name = textAt(entry, "name"),
                                       definedName = textAt(entry, "definedName");
            if (!name || !definedName) {
                *error = "each interface needs the texts name and definedName (at most 255 bytes)";
                return nullptr;
            }
            interfaces.push_back({*name, *definedName});
        }
    }
    std::vector<Join> joins;
    if (const orvel::Value::Array* list = arrayAt(settings, "Joins", error)) {
        for (const orvel::Value& entry : *list) {
            const std::optional<std::int64_t> result = numberAt(entry, "Result", 0, kMaxResult);
            const std::optional<std::int64_t> delay =
                numberAt(entry, "DelayMilliseconds", 0, kMaxDelayMilliseconds);
            const orvel::Value* refuse = entry.find("Refuse");
            if (!entry.asDictionary() || !result || !delay || (refuse && !refuse->asBool())) {
                *error =
                    "each join is a dictionary: Result 0-255, DelayMilliseconds 0-600000, Refuse a boolean";
                return nullptr;
            }
            joins.push_back(
                {static_cast<int>(*result), std::chrono::milliseconds(*delay), refuse && *refuse->asBool()});
        }
    }
    // An absent list is fine and counts as empty; only the error text tells it from a malformed
    // one, for which arrayAt returned null as well.
    if (!error->empty()) return nullptr;
    std::filesystem::path callLog;
    if (const orvel::Value* log = settings.find("CallLog")) {
        if (!log->asString() || log->asString()->empty()) {
            *error = "CallLog must be a path";
            return nullptr;
        }
        callLog = *log->asString();
    }
    return std::unique_ptr<FakeBackend>(
        new FakeBackend(std::move(interfaces), std::move(joins), std::move(callLog)));
}

FakeBackend::FakeBackend(std::vector<WiFiInterfaceInfo> interfaces, std::vector<Join> joins,
                         std::filesystem::path callLog)
    : interfaces_(std::move(interfaces)), joins_(std::move(joins)), callLog_(std::move(callLog)) {}

FakeBackend::~FakeBackend() {
    // The stop comes before the joins, which could otherwise wait out a delay of up to ten
    // minutes. A delivery stopped this way returns without calling done.
    stopping_.requestStop();
    std::vector<std::thread> deliveries;
    {
        // The threads are taken out under the lock but joined without it: a done callback still
        // running may call interfaces or startJoin, which need the mutex.
        orvel::MutexLock lock(mutex_);
        deliveries.swap(deliveries_);
    }
    for (std::thread& delivery : deliveries) delivery.join();
}

std::vector<WiFiInterfaceInfo> FakeBackend::interfaces() {
    record("getWLANInterfaceList");
    return interfaces_;
}

bool FakeBackend::startJoin(const std::string& interfaceName, const JoinPlan& plan, JoinDone done) {
    // The key's presence is recorded, never the key.
    record("registProfileAndConnect interface=" + interfaceName + " ssid=" + plan.ssid +
           " key-mgmt=" + keyManagementOf(plan.security) + (plan.key.empty() ? " key=none" : " key=given"));
    // Locked only after record has returned, because record takes the same mutex itself.
    orvel::MutexLock lock(mutex_);
    // Joins follow the script and then stay on its last entry: with two entries, successive calls
    // use index 0, 1, 1. An empty script means success without delay. A refused join uses up its
    // turn too.
    const Join join = joins_.empty() ? Join{} : joins_[std::min(joinsStarted_, joins_.size() - 1)];
    ++joinsStarted_;
    if (join.refuse) return false;
    deliveries_.emplace_back([this, join, done = std::move(done)] {
        if (stopping_.waitForStop(join.delay)) return;
        done(join.result);
    });
    return true;
}

void FakeBackend::record(const std::string& line) {
    if (callLog_.empty()) return;
    orvel::MutexLock lock(mutex_);
    std::ofstream(callLog_, std::ios::app) << line << '\n';
}

}  // namespace pomelo
