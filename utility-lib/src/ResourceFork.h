// The classic resource-fork layout, read: a header, the data area and the map with its type list
// and reference lists. Every offset and length is checked against the fork's bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace borrin {

class ResourceFork {
public:
    // Nothing for bytes that are not a well-formed fork.
    static std::optional<ResourceFork> parse(std::span<const std::uint8_t> bytes);
    // The resource's bytes, nothing when it is not there.
    std::optional<std::vector<std::uint8_t>> find(std::uint32_t type, std::int16_t id) const;
    std::size_t count() const { return resources_.size(); }

private:
    std::map<std::pair<std::uint32_t, std::int16_t>, std::vector<std::uint8_t>> resources_;
};

}  // namespace borrin
