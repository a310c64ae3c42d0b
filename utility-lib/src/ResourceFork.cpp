/*
 * Reads a resource fork into a table keyed by type and id, and writes the table back as a fork.
 * Parsing follows the header to the data area and the map, checks every range it uses and copies
 * contents only at the end; a malformed fork gives nothing. Lookups and changes work on the table
 * alone. Writing lays out the data first, because the map records where each resource's data
 * begins, and joins header, data and map last. Numbers are big-endian in both directions.
 */
#include "ResourceFork.h"

#include <algorithm>

namespace borrin {

namespace {

// Four numbers of 4 bytes: data offset, map offset, data length, map length.
constexpr std::size_t kHeader = 16;
constexpr std::size_t kDataStart = 256;  // the header, then the system's and the application's areas
constexpr std::size_t kMapHead = 28;     // a copy of the header, handle, file number, attributes, offsets
// Stands in a reference's name offset when the resource has no name.
constexpr std::uint32_t kNoName = 0xFFFF;

// Big-endian, at most 4 bytes: 01 02 with size 2 gives 258. The position is 64 bits wide so that
// sums of offsets from the fork cannot wrap round the bounds check.
std::optional<std::uint32_t> Read(std::span<const std::uint8_t> bytes, std::uint64_t at, int size) {
    if (at + static_cast<std::uint64_t>(size) > bytes.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | bytes[at + static_cast<std::uint64_t>(i)];
    return value;
}

// Writes the low `size` bytes, highest first, and drops anything above them; the caller must check
// that the value fits.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Overwrites bytes already present, for fields whose place is reserved before their value is
// known.
void PutAt(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> ((size - 1 - i) * 8));
}

}  // namespace

std::optional<ResourceFork> ResourceFork::parse(std::span<const std::uint8_t> bytes) {
    const auto dataOffset = Read(bytes, 0, 4), mapOffset = Read(bytes, 4, 4);
    const auto dataLength = Read(bytes, 8, 4), mapLength = Read(bytes, 12, 4);
    if (!dataOffset || !mapOffset || !dataLength || !mapLength) return std::nullopt;
    // The sums are made in 64 bits, since two 32-bit values could wrap to a small one. The least
    // map is its 28-byte head and the 2-byte type count.
    if (std::uint64_t{*dataOffset} + *dataLength > bytes.size() ||
        std::uint64_t{*mapOffset} + *mapLength > bytes.size() || *mapLength < 30)
        return std::nullopt;
    // Two ranges overlap when each begins before the other ends. An empty data area has no bytes
    // to share, so its offset does not matter.
    if (*dataLength > 0 && *dataOffset < std::uint64_t{*mapOffset} + *mapLength &&
        *mapOffset < std::uint64_t{*dataOffset} + *dataLength)
        return std::nullopt;  // the map inside the data area or the other way round
    const std::span<const std::uint8_t> data = bytes.subspan(*dataOffset, *dataLength);
    const std::span<const std::uint8_t> map = bytes.subspan(*mapOffset, *mapLength);
    const auto attributes = Read(map, 22, 2), typeListOffset = Read(map, 24, 2),
               nameListOffset = Read(map, 26, 2);
    if (!attributes || !typeListOffset || !nameListOffset) return std::nullopt;
    // The type list's offset counts from the start of the map.
    const auto typeCountLess1 = Read(map, *typeListOffset, 2);
    if (!typeCountLess1) return std::nullopt;

    // Everything is located first, and copied only once no two reference lists, data entries or
    // names share a byte: a crafted map that points many entries at the same bytes would otherwise
    // copy them once per entry, without bound. So what is copied never exceeds the fork's size.
    struct Reference {
        std::uint32_t type;
        std::int16_t id;
        std::uint8_t attributes;
        std::uint64_t body, length;         // in the data area
        std::optional<std::uint64_t> name;  // the name's length byte, in the map
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> mapExtents, dataExtents;  // [begin, end)
    // Once sorted by beginning, comparing neighbours is enough, as no extent here is empty. Ranges
    // that only touch, such as [0, 10) and [10, 12), pass. The list is taken by value, so sorting
    // leaves the caller's order alone.
    auto overlapping = [](std::vector<std::pair<std::uint64_t, std::uint64_t>> extents) {
        std::sort(extents.begin(), extents.end());
        for (std::size_t i = 1; i < extents.size(); ++i) {
            if (extents[i].first < extents[i - 1].second) return true;
        }
        return false;
    };
    struct List {
        std::uint32_t type;
        std::uint64_t at;
        std::uint32_t count;
    };
    std::vector<List> lists;
    // 0xFFFF types less one is an empty list.
    const std::uint32_t types = (*typeCountLess1 + 1) & 0xFFFF;
    // Covers the 2-byte count and 8 bytes per type. Whether it fits in the map is settled by the
    // reads in the loop below.
    mapExtents.emplace_back(*typeListOffset, *typeListOffset + 2 + std::uint64_t{types} * 8);
    for (std::uint32_t t = 0; t < types; ++t) {
        const std::uint64_t entry = *typeListOffset + 2 + std::uint64_t{t} * 8;
        const auto type = Read(map, entry, 4), countLess1 = Read(map, entry + 4, 2),
                   refList = Read(map, entry + 6, 2);
        if (!type || !countLess1 || !refList) return std::nullopt;
        // A reference list's offset counts from the type list, not from the map: a type list at 28
        // and an offset of 10 give 38. The stored count is one less than the real one, so a listed
        // type has at least one reference.
        const List list{*type, std::uint64_t{*typeListOffset} + *refList, *countLess1 + 1};
        if (list.at + std::uint64_t{list.count} * 12 > map.size()) return std::nullopt;
        mapExtents.emplace_back(list.at, list.at + std::uint64_t{list.count} * 12);
        lists.push_back(list);
    }
    // Before any reference is looked at: lists that share entries would multiply them.
    if (overlapping(mapExtents)) return std::nullopt;
    std::vector<Reference> references;
    for (const List& list : lists) {
        for (std::uint32_t r = 0; r < list.count; ++r) {
            // Each entry takes 12 bytes: id 2, name offset 2, attributes 1, data offset 3, and a
            // 4-byte handle that is not read.
            const std::uint64_t reference = list.at + std::uint64_t{r} * 12;
            const auto id = Read(map, reference, 2), nameOffset = Read(map, reference + 2, 2),
                       resourceAttributes = Read(map, reference + 4, 1), offset = Read(map, reference + 5, 3);
            if (!id || !nameOffset || !resourceAttributes || !offset) return std::nullopt;
            const auto length = Read(data, *offset, 4);
            // The offset counts from the data area and leads to a 4-byte length, with the
            // resource's bytes right after it.
            if (!length || std::uint64_t{*offset} + 4 + *length > data.size()) return std::nullopt;
            dataExtents.emplace_back(*offset, *offset + 4 + std::uint64_t{*length});
            // The id is signed, so a stored 0xFFFF becomes -1.
            Reference found{list.type,
                            static_cast<std::int16_t>(*id),
                            static_cast<std::uint8_t>(*resourceAttributes),
                            *offset + 4,
                            *length,
                            std::nullopt};
            // A name is a length byte followed by that many bytes. Length 0 gives an empty name,
            // which stays distinct from having none.
            if (*nameOffset != kNoName) {
                const std::uint64_t at = std::uint64_t{*nameListOffset} + *nameOffset;
                const auto nameLength = Read(map, at, 1);
                if (!nameLength || at + 1 + *nameLength > map.size()) return std::nullopt;
                mapExtents.emplace_back(at, at + 1 + *nameLength);
                found.name = at;
            }
            references.push_back(found);
        }
    }
    // The map is checked again because the names have joined its extents since the first check.
    if (overlapping(mapExtents) || overlapping(dataExtents)) return std::nullopt;

    ResourceFork fork;
    fork.mapAttributes_ = static_cast<std::uint16_t>(*attributes);
    for (const Reference& reference : references) {
        const auto body = data.subspan(reference.body, reference.length);
        Resource resource{std::vector<std::uint8_t>(body.begin(), body.end()), std::nullopt,
                          reference.attributes};
        if (reference.name) {
            const auto name = map.subspan(*reference.name + 1, map[*reference.name]);
            resource.name = std::string(name.begin(), name.end());
        }
        // When a type and id occur twice, the later reference replaces the earlier one.
        fork.resources_[{reference.type, reference.id}] = std::move(resource);
    }
    return fork;
}

std::optional<std::vector<std::uint8_t>> ResourceFork::find(std::uint32_t type, std::int16_t id) const {
    const auto found = resources_.find({type, id});
    if (found == resources_.end()) return std::nullopt;
    return found->second.bytes;
}

// Nothing means either that there is no such resource or that it has no name.
std::optional<std::string> ResourceFork::nameOf(std::uint32_t type, std::int16_t id) const {
    const auto found = resources_.find({type, id});
    if (found == resources_.end()) return std::nullopt;
    return found->second.name;
}

// Adds the resource or replaces its bytes. Without a `name` an existing one is kept, and so are
// the attributes.
void ResourceFork::put(std::uint32_t type, std::int16_t id, std::vector<std::uint8_t> bytes,
                       std::optional<std::string> name) {
    Resource& resource = resources_[{type, id}];
    resource.bytes = std::move(bytes);
    if (name) resource.name = std::move(name);
}

bool ResourceFork::remove(std::uint32_t type, std::int16_t id) { return resources_.erase({type, id}) > 0; }

// Gives nothing when a size, count or offset does not fit the field that has to hold it.
std::optional<std::vector<std::uint8_t>> ResourceFork::bytes() const {
    // The data area: each resource's length and bytes, in map order.
    std::vector<std::uint8_t> data;
    std::map<std::pair<std::uint32_t, std::int16_t>, std::uint32_t> dataOffsets;
    for (const auto& [key, resource] : resources_) {
        // A reference has 3 bytes for the data offset, so a resource must begin at 0xFFFFFF or
        // below; only its beginning is bound by this, not its end.
        if (data.size() > 0xFFFFFF || resource.bytes.size() > 0xFFFFFFFF - data.size()) return std::nullopt;
        dataOffsets[key] = static_cast<std::uint32_t>(data.size());
        Put(data, static_cast<std::uint32_t>(resource.bytes.size()), 4);
        data.insert(data.end(), resource.bytes.begin(), resource.bytes.end());
    }
    // Types in order, each with its reference list.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> types;  // type, count
    for (const auto& entry : resources_) {
        // The table is sorted by type and then id, so equal types are neighbours and one
        // comparison with the last is enough.
        if (types.empty() || types.back().first != entry.first.first) types.push_back({entry.first.first, 0});
        ++types.back().second;
    }
    std::vector<std::uint8_t> map(kMapHead, 0);
    // The head's attributes are at 22, the type list's offset at 24, just behind the head, and the
    // name list's offset at 26, filled in once the references are written.
    PutAt(map, 22, mapAttributes_, 2);
    PutAt(map, 24, kMapHead, 2);
    Put(map, static_cast<std::uint32_t>(types.size() - 1) & 0xFFFF, 2);  // an empty list is 0xFFFF
    // Counted from the type list, past the count and the 8-byte entries. With two types the first
    // list is at 18; if it holds 3 references, the second is at 18 + 36 = 54.
    std::uint32_t referencesAt = 2 + 8 * static_cast<std::uint32_t>(types.size());
    for (const auto& [type, count] : types) {
        // The count is stored less one, so 0x10000 still fits in 2 bytes; the list's offset has to
        // fit as it is.
        if (count > 0x10000 || referencesAt > 0xFFFF) return std::nullopt;
        Put(map, type, 4);
        Put(map, count - 1, 2);
        Put(map, referencesAt, 2);
        referencesAt += 12 * count;
    }
    std::vector<std::uint8_t> names;
    // Must walk the table in the same order as the counting above, or the references would not lie
    // where the type entries point.
    for (const auto& [key, resource] : resources_) {
        Put(map, static_cast<std::uint16_t>(key.second), 2);
        if (resource.name) {
            // The length has one byte, and a name may not begin at 0xFFFF, which would read as no
            // name.
            if (resource.name->size() > 255 || names.size() >= kNoName) return std::nullopt;
            Put(map, static_cast<std::uint32_t>(names.size()), 2);
            names.push_back(static_cast<std::uint8_t>(resource.name->size()));
            names.insert(names.end(), resource.name->begin(), resource.name->end());
        } else {
            Put(map, kNoName, 2);
        }
        Put(map, resource.attributes, 1);
        Put(map, dataOffsets[key], 3);
        Put(map, 0, 4);  // the handle, a memory address when loaded
    }
    // Here the map ends where the names will begin, and that offset has 2 bytes. The names are
    // appended after the test and do not count towards it.
    if (map.size() > 0xFFFF) return std::nullopt;
    PutAt(map, 26, static_cast<std::uint32_t>(map.size()), 2);
    map.insert(map.end(), names.begin(), names.end());
    // The whole fork has to stay within what the header's 4-byte offsets and lengths can express.
    if (data.size() > 0xFFFFFFFF - kDataStart - map.size()) return std::nullopt;

    std::vector<std::uint8_t> fork;
    fork.reserve(kDataStart + data.size() + map.size());
    Put(fork, kDataStart, 4);
    Put(fork, static_cast<std::uint32_t>(kDataStart + data.size()), 4);
    Put(fork, static_cast<std::uint32_t>(data.size()), 4);
    Put(fork, static_cast<std::uint32_t>(map.size()), 4);
    // The map starts with a copy of the header.
    std::copy(fork.begin(), fork.begin() + kHeader, map.begin());
    // Zeroes everything from the header to byte 256; parsing does not keep what was in those
    // areas.
    fork.resize(kDataStart, 0);
    fork.insert(fork.end(), data.begin(), data.end());
    fork.insert(fork.end(), map.begin(), map.end());
    return fork;
}

}  // namespace borrin
