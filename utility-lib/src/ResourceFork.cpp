#include "ResourceFork.h"

namespace borrin {

namespace {

std::optional<std::uint32_t> Read(std::span<const std::uint8_t> bytes, std::uint64_t at, int size) {
    if (at + static_cast<std::uint64_t>(size) > bytes.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | bytes[at + static_cast<std::uint64_t>(i)];
    return value;
}

}  // namespace

std::optional<ResourceFork> ResourceFork::parse(std::span<const std::uint8_t> bytes) {
    const auto dataOffset = Read(bytes, 0, 4), mapOffset = Read(bytes, 4, 4);
    const auto dataLength = Read(bytes, 8, 4), mapLength = Read(bytes, 12, 4);
    if (!dataOffset || !mapOffset || !dataLength || !mapLength) return std::nullopt;
    if (std::uint64_t{*dataOffset} + *dataLength > bytes.size() ||
        std::uint64_t{*mapOffset} + *mapLength > bytes.size() || *mapLength < 30)
        return std::nullopt;
    const std::span<const std::uint8_t> data = bytes.subspan(*dataOffset, *dataLength);
    const std::span<const std::uint8_t> map = bytes.subspan(*mapOffset, *mapLength);
    const auto typeListOffset = Read(map, 24, 2);
    if (!typeListOffset) return std::nullopt;
    const auto typeCountLess1 = Read(map, *typeListOffset, 2);
    if (!typeCountLess1) return std::nullopt;
    ResourceFork fork;
    // 0xFFFF types less one is an empty list.
    const std::uint32_t types = (*typeCountLess1 + 1) & 0xFFFF;
    for (std::uint32_t t = 0; t < types; ++t) {
        const std::uint64_t entry = *typeListOffset + 2 + std::uint64_t{t} * 8;
        const auto type = Read(map, entry, 4), countLess1 = Read(map, entry + 4, 2),
                   refList = Read(map, entry + 6, 2);
        if (!type || !countLess1 || !refList) return std::nullopt;
        for (std::uint32_t r = 0; r <= *countLess1; ++r) {
            const std::uint64_t reference = std::uint64_t{*typeListOffset} + *refList + std::uint64_t{r} * 12;
            const auto id = Read(map, reference, 2), offset = Read(map, reference + 5, 3);
            if (!id || !offset) return std::nullopt;
            const auto length = Read(data, *offset, 4);
            if (!length || std::uint64_t{*offset} + 4 + *length > data.size()) return std::nullopt;
            const auto body = data.subspan(*offset + 4, *length);
            fork.resources_[{*type, static_cast<std::int16_t>(*id)}] =
                std::vector<std::uint8_t>(body.begin(), body.end());
        }
    }
    return fork;
}

std::optional<std::vector<std::uint8_t>> ResourceFork::find(std::uint32_t type, std::int16_t id) const {
    const auto found = resources_.find({type, id});
    if (found == resources_.end()) return std::nullopt;
    return found->second;
}

}  // namespace borrin
