/*
 * Keeps one picture's tags behind numeric keys. Bind takes a copy of the Exif data and notes
 * whether the metadata can be written; the accessors then read and change that copy, not the
 * object handed to Bind. Keys below 0x10000 name Exif tags in the Image group, and higher ones go
 * to a separate map of 32-bit properties. Values pass as raw bytes with a type and a size, and a
 * pair that does not match is refused.
 */
#include <cstring>

#include "MeridorErrors.h"
#include "MeridorObjects.h"

namespace meridor {
namespace {

// Exif tag numbers are 16 bits wide, so no tag can reach this value and the two key ranges never
// overlap.
constexpr unsigned int kFirstPropertyKey = 0x10000;

// Property keys must be sorted out before this call: the cast drops the upper bits, so 0x10131
// would turn into tag 305.
Exiv2::ExifKey KeyOfTag(unsigned int key) { return Exiv2::ExifKey(static_cast<uint16_t>(key), "Image"); }

}  // namespace

void TagControl::Bind(const Exiv2::ExifData& exif, bool metadataWritable) {
    exif_ = exif;
    properties_[kKeySkip] = metadataWritable ? 0 : 1;
}

bool TagControl::HasKey(unsigned int key, int) {
    if (key >= kFirstPropertyKey) return properties_.count(key) != 0;
    return exif_.findKey(KeyOfTag(key)) != exif_.end();
}

IPeltaError* TagControl::GetValue(unsigned int key, int type, unsigned int size, void* value, int) {
    if (value == nullptr) return Fail(__LINE__, kInvalidArgument);
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        if (key >= kFirstPropertyKey) {
            const auto found = properties_.find(key);
            if (found == properties_.end() || type != kTypeInt32 || size != sizeof(int32_t)) {
                return Fail(__LINE__, kInvalidArgument);
            }
            std::memcpy(value, &found->second, sizeof(int32_t));
            return nullptr;
        }
        const auto found = exif_.findKey(KeyOfTag(key));
        if (found == exif_.end()) return Fail(__LINE__, kInvalidArgument);
        if (type == kTypeInt32 && size == sizeof(int32_t)) {
            const auto number = static_cast<int32_t>(found->toLong());
            std::memcpy(value, &number, sizeof number);
            return nullptr;
        }
        if (type == kTypeText) {
            const std::string text = found->toString();
            // The terminating zero counts too: a text of 20 characters needs a size of at least
            // 21.
            if (text.size() + 1 > size) return Fail(__LINE__, kInvalidArgument);
            std::memcpy(value, text.c_str(), text.size() + 1);
            return nullptr;
        }
        return Fail(__LINE__, kInvalidArgument);
    });
}

IPeltaError* TagControl::SetValue(unsigned int key, int type, unsigned int size, const void* value, int) {
    if (value == nullptr) return Fail(__LINE__, kInvalidArgument);
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        if (key >= kFirstPropertyKey) {
            if (type != kTypeInt32 || size != sizeof(int32_t)) return Fail(__LINE__, kInvalidArgument);
            std::memcpy(&properties_[key], value, sizeof(int32_t));
            return nullptr;
        }
        if (type == kTypeText) {
            const auto* bytes = static_cast<const char*>(value);
            // Stops at the first zero or at size, so the text may come without a terminator, and
            // one counted in size is not stored.
            exif_[KeyOfTag(key).key()] = std::string(bytes, strnlen(bytes, size));
            return nullptr;
        }
        if (type == kTypeInt32 && size == sizeof(int32_t)) {
            int32_t number;
            std::memcpy(&number, value, sizeof number);
            exif_[KeyOfTag(key).key()] = number;
            return nullptr;
        }
        return Fail(__LINE__, kInvalidArgument);
    });
}

IPeltaError* TagControl::RemoveKey(unsigned int key) {
    return Guarded(__LINE__, [&]() -> IPeltaError* {
        if (key >= kFirstPropertyKey) {
            properties_.erase(key);
            return nullptr;
        }
        const auto found = exif_.findKey(KeyOfTag(key));
        if (found != exif_.end()) exif_.erase(found);
        return nullptr;
    });
}

}  // namespace meridor
