// The classic resource-fork layout, read and written: a header, the data area and the map with
// its type list, reference lists and name list. Every offset and length is checked against the
// fork's bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace borrin {

class ResourceFork {
public:
    // Nothing for bytes that are not a well-formed fork.
    static std::optional<ResourceFork> parse(std::span<const std::uint8_t> bytes);
    // The resource's bytes, nothing when it is not there.
    std::optional<std::vector<std::uint8_t>> find(std::uint32_t type, std::int16_t id) const;
    std::optional<std::string> nameOf(std::uint32_t type, std::int16_t id) const;
    std::size_t count() const { return resources_.size(); }

    // Adds the resource or replaces its bytes; a replaced resource keeps its name and attributes
    // unless a name is given.
    void put(std::uint32_t type, std::int16_t id, std::vector<std::uint8_t> bytes,
             std::optional<std::string> name = std::nullopt);
    bool remove(std::uint32_t type, std::int16_t id);
    // The fork in the classic layout; nothing when it does not fit the layout's bounds (data
    // offsets of 24 bits, a map of 64 KiB, names of 255 bytes).
    std::optional<std::vector<std::uint8_t>> bytes() const;

private:
    struct Resource {
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> name;
        std::uint8_t attributes = 0;
    };
    std::map<std::pair<std::uint32_t, std::int16_t>, Resource> resources_;
    std::uint16_t mapAttributes_ = 0;
};

}  // namespace borrin
