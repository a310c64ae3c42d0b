/*
 * Reads the product ids listed in a bundled property list and holds them in one process-wide list
 * for as long as the application runs. lumetraMain fills that list before it calls the
 * application's main function and empties it once that returns. A missing bundle, resource or
 * array gives an empty list, not an error.
 */
#include "Adapter/ProgramEntry.h"

#include <utility>

#include "Adapter/AppUtilities.h"
#include "orvel/bundle.h"
#include "orvel/plist.h"

namespace lumetra {
namespace {

std::vector<uint16_t> g_supportedProductIds;

// Entries without a usable numeric PID are skipped, while order and duplicates are kept.
std::vector<uint16_t> productIdsFrom(const orvel::PlistResult& list) {
    std::vector<uint16_t> ids;
    const orvel::Value::Array* elements = list ? list.value->asArray() : nullptr;
    if (elements == nullptr) return ids;
    for (const orvel::Value& element : *elements) {
        const orvel::Value* pid = element.find("PID");
        if (pid == nullptr) continue;
        // A number of either kind, read as a signed 64-bit integer; its low 16 bits are the id.
        std::optional<uint64_t> bits;
        if (const orvel::Integer* integer = pid->asInteger())
            bits = integer->bits();
        else if (pid->asReal())
            if (const auto value = pid->toInt64()) bits = static_cast<uint64_t>(*value);
        // The cast drops the higher bits: a real of 65537.0 is stored as 1.
        if (bits) ids.push_back(static_cast<uint16_t>(*bits));
    }
    return ids;
}

}  // namespace

std::vector<uint16_t> productIdsFromPlist(std::span<const uint8_t> bytes) {
    return productIdsFrom(orvel::readPlist(bytes));
}

std::vector<uint16_t> readSupportedProductIds(const orvel::Bundle* bundle) {
    if (bundle == nullptr) return {};
    const auto file = bundle->resourcePath("DevicesLM8", "plist");
    if (!file) return {};
    return productIdsFrom(orvel::readPlistFile(*file));
}

// The span views the global vector without copying it, so a later setSupportedProductIds
// invalidates it.
std::span<const uint16_t> supportedProductIds() { return g_supportedProductIds; }

void setSupportedProductIds(std::vector<uint16_t> ids) { g_supportedProductIds = std::move(ids); }

int lumetraMain(int argc, char** argv, const std::function<int(int, char**)>& applicationMain) {
    const auto bundle = mainBundle();
    setSupportedProductIds(readSupportedProductIds(bundle ? &*bundle : nullptr));
    const int result = applicationMain(argc, argv);
    setSupportedProductIds({});
    return result;
}

}  // namespace lumetra
