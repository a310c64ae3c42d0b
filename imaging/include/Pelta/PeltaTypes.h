// The small records of libPelta10's interface: rectangles, pixels, palettes, tile keys, codes.
#pragma once

#include <Pelta/PeltaExport.h>

#include <cstdint>

class IPeltaDataSource;

// A rectangle of pixels; right and bottom are exclusive.
struct PeltaRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// One pixel: the source's format word and its samples, up to four 8-bit samples in
// bytes 0-3 or up to three 16-bit samples in words 0-2, in their order in the tile.
// A 1-, 2- or 4-bit sample is byte 0.
struct PeltaPixel {
    std::int32_t format;
    union {
        std::uint8_t bytes[8];
        std::uint16_t words[4];
    } value;
};

// A palette: the entry count, its format word and 256 entries of the pixel's shape.
struct PELTA_EXPORT PeltaPalette {
    static constexpr int kEntries = 256;

    std::int32_t count;
    std::int32_t format;
    PeltaPixel entries[kEntries];

    // Equal when count and format agree and, for the 24-, 32- and 48-bit formats, the
    // samples of the first `count` entries agree; other formats compare count and format only.
    bool operator==(const PeltaPalette& other) const;
};

// Names one tile of a data source: its owner and its 1-based number
// (column + row * tiles across + 1).
struct PeltaTileKey {
    IPeltaDataSource* owner;
    std::uint64_t number;
};

// The state of one rectangular read (BeginRead, ReadTile, EndReadTile).
struct PeltaReadIterator {
    const IPeltaDataSource* source;
    PeltaRect rect;
    std::uint32_t firstColumn;
    std::uint32_t firstRow;
    std::uint32_t columns;
    std::uint32_t rows;
};

// Codes of the library's own error entries (kind 0).
enum PeltaErrorCode : int {
    kPeltaCodeUnknownJob = 1001,    // a job handle that the chain does not hold
    kPeltaCodeNoMemory = 1005,      // a block, tile or object cannot be had
    kPeltaCodeSwapFailed = 1006,    // a swap file cannot be opened or written
    kPeltaCodeWrongVersion = 1013,  // the factory was asked for another major version
    kPeltaCodeBadArgument = 1014,   // an argument lies outside what the operation accepts
};

// The binary layout of these records is part of the library's interface.
static_assert(sizeof(PeltaRect) == 16);
static_assert(sizeof(PeltaPixel) == 12);
static_assert(sizeof(PeltaPalette) == 3080);
static_assert(sizeof(PeltaTileKey) == 16);
static_assert(sizeof(PeltaReadIterator) == 40);
