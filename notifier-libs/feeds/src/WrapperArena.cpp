#include "WrapperArena.h"

#include <cassert>

namespace Q7R3RSSLib {

void* WrapperArena::Allocate(std::size_t size) {
    constexpr std::size_t kAlignment = alignof(std::max_align_t);
    size = (size + kAlignment - 1) / kAlignment * kAlignment;
    assert(size <= kBlockBytes && "a wrapper is far smaller than a block");
    if (kBlockBytes - used_ < size) {
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockBytes));
        used_ = 0;
    }
    void* room = blocks_.back().get() + used_;
    used_ += size;
    return room;
}

}  // namespace Q7R3RSSLib
