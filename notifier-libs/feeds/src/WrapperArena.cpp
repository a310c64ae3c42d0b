#include "WrapperArena.h"

#include <algorithm>
#include <cassert>

namespace Q7R3RSSLib {

void* WrapperArena::Allocate(std::size_t size) {
    constexpr std::size_t kAlignment = alignof(std::max_align_t);
    size = (size + kAlignment - 1) / kAlignment * kAlignment;
    assert(size <= kFirstBlockBytes && "a wrapper is far smaller than a block");
    if (blockBytes_ - used_ < size) {
        blockBytes_ = blocks_.empty() ? kFirstBlockBytes : std::min(2 * blockBytes_, kBlockBytes);
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockBytes_));
        used_ = 0;
    }
    void* room = blocks_.back().get() + used_;
    used_ += size;
    return room;
}

}  // namespace Q7R3RSSLib
