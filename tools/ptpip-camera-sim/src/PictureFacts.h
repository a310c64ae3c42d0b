// What the camera tells about a picture besides its bytes: its embedded
// thumbnail and its size in pixels, read from the file's metadata.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace camsim {

struct PictureFacts {
    std::vector<uint8_t> thumbnail;  // a JPEG, or empty
    uint32_t width = 0;              // 0: unknown
    uint32_t height = 0;
};

// Files without readable metadata give empty facts.
PictureFacts readPictureFacts(const std::filesystem::path& file);

}  // namespace camsim
