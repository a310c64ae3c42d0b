// The product-information library Specula: its product record and its calls, made through the
// one loader of the process, which opens the library only from the host program's Frameworks place.
#pragma once

#include <cstdint>
#include <filesystem>

#pragma GCC visibility push(default)  // the library exports what its headers declare

extern "C" {
#pragma pack(push, 1)
// Specula's product record (104 bytes); callers pass it zero-filled. Its first 76 bytes are laid
// out as an installed-product record with its group. A code ends at its first byte that is not a
// letter or digit.
struct product_info {
    char groupName[32];    // NUL-terminated
    char productName[32];  // NUL-terminated
    char region[4];
    char language[4];
    char versionCode[4];
    std::uint8_t further[28];  // Specula's own fields, then spare
};
#pragma pack(pop)
static_assert(sizeof(product_info) == 104);
}

namespace Q7R3RuleLibrary {

// Specula, opened once. Where it is absent, ReadProductInfo fails and both checks answer 0.
class SpeculaLibrary {
public:
    static constexpr const char* kLibraryName = "libSpecula.so";

    // The process's one loader, over libSpecula.so in the host's Frameworks place.
    static SpeculaLibrary& Shared();
    explicit SpeculaLibrary(const std::filesystem::path& library);
    ~SpeculaLibrary();
    SpeculaLibrary(const SpeculaLibrary&) = delete;
    SpeculaLibrary& operator=(const SpeculaLibrary&) = delete;

    bool IsLoaded() const;
    // Non-zero: `record` now holds the product's region and language codes.
    unsigned char ReadProductInfo(const char* productName, const char* sameName, product_info* record);
    // Non-zero: the installed product fits the region and language of `query`.
    unsigned char ChkLanguageProductEx(product_info* query, void* unused, product_info* found,
                                       std::int32_t* status, char* message);
    // Non-zero: the offered version applies; `found` then holds the installed version code.
    unsigned char ChkVersionProductEx(product_info* query, const char* targetVersion, int hasTarget,
                                      product_info* found, std::int32_t* status, char* message);

private:
    void* handle_ = nullptr;
    unsigned char (*readProductInfo_)(const char*, const char*, product_info*) = nullptr;
    unsigned char (*chkLanguage_)(product_info*, void*, product_info*, std::int32_t*, char*) = nullptr;
    unsigned char (*chkVersion_)(product_info*, const char*, int, product_info*, std::int32_t*,
                                 char*) = nullptr;
};

}  // namespace Q7R3RuleLibrary

#pragma GCC visibility pop
