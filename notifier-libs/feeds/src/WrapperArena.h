// Memory for the wrappers of one document's tree. A feed's tree has very many small nodes that
// all live exactly as long as their document, so they are carved out of large blocks and given
// back all at once instead of one by one.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace Q7R3RSSLib {

class WrapperArena {
public:
    // Room for one object of `size` bytes, aligned for any wrapper; never null.
    void* Allocate(std::size_t size);

private:
    // Blocks double from the first up to the largest: a small document's tree takes a little of
    // the heap, not a mapping of its own (which the allocator makes for a block of 256 KiB).
    static constexpr std::size_t kFirstBlockBytes = 16 * 1024;
    static constexpr std::size_t kBlockBytes = 256 * 1024;

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::size_t blockBytes_ = 0;  // of the last block
    std::size_t used_ = 0;        // in the last block
};

}  // namespace Q7R3RSSLib
