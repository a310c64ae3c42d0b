/*
 * Gives a device command its data, copied or taken over, and at most five parameters.
 */
#include "Adapter/DeviceCommand.h"

#include <cstring>

namespace lumetra {

void DeviceCommand::setData(uint32_t size, uint8_t* bytes, bool copy) {
    dataSize_ = size;
    if (!copy) {
        // Ownership passes here: the block must come from new[], and the caller must not free it.
        data_.reset(bytes);
        return;
    }
    data_.reset();
    if (bytes != nullptr && size > 0) {
        data_ = std::make_unique<uint8_t[]>(size);
        std::memcpy(data_.get(), bytes, size);
    }
}

void DeviceCommand::setParams(uint8_t count, const uint32_t* values) {
    paramCount_ = count < 5 ? count : 5;
    for (uint8_t i = 0; i < paramCount_; ++i) params_[i] = values[i];
}

}  // namespace lumetra
