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
    static constexpr std::size_t kBlockBytes = 256 * 1024;

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::size_t used_ = kBlockBytes;  // in the last block: full until there is one
};

}  // namespace Q7R3RSSLib
