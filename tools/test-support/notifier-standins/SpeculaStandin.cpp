// Stand-in for the product-information library Specula: answers from the fixture list
// "Specula.plist" beside it (dictionaries of group, product, region, language, version a.b.c).
// A product fits a region and language when it is installed with them; an offered version
// applies when the product is installed, older than the offer and not newer than a given target.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Q7R3RuleLibrary/ProductInfo.h"
#include "StandinFixture.h"

namespace {

// Answers product queries from a list that is loaded from the fixture once and not changed
// afterwards. The two checks look a product up by group and name, copy what is installed into the
// caller's record, and then judge region and language or the version. That record is therefore
// filled even when the verdict is 0, and stays untouched only when the product is not found.
struct Installed {
    std::string group, product, region, language;
    char code[3];
};

std::vector<Installed> Load();

const std::vector<Installed>& Products() {
    static const std::vector<Installed> products = Load();
    return products;
}

// Keeps versions comparable byte by byte: 9 gives '9' and 10 gives ':', the next character, so
// 1.10.0 counts as newer than 1.9.0.
char Code(const std::string& part) { return static_cast<char>('0' + std::atoi(part.c_str())); }

std::vector<Installed> Load() {
    std::vector<Installed> products;
    for (const orvel::Value& item :
         standin::FixtureBeside(reinterpret_cast<const void*>(&Products), "Specula.plist")) {
        Installed product{standin::Text(item, "group"),
                          standin::Text(item, "product"),
                          standin::Text(item, "region"),
                          standin::Text(item, "language"),
                          {}};
        const std::string version = standin::Text(item, "version");
        // "2.5" has no second dot: the middle part then runs to the end of the text, and the last
        // code becomes '0'.
        const size_t dot1 = version.find('.'), dot2 = version.find('.', dot1 + 1);
        product.code[0] = Code(version.substr(0, dot1));
        product.code[1] = Code(dot1 == std::string::npos ? "" : version.substr(dot1 + 1, dot2 - dot1 - 1));
        product.code[2] = Code(dot2 == std::string::npos ? "" : version.substr(dot2 + 1));
        products.push_back(product);
    }
    return products;
}

// A code ends at its first byte that is no letter or digit.
std::string CodeText(const char* field) {
    // The limit of 4 covers a field filled to its end without a terminator; "EU" followed by
    // spaces or zeros gives "EU".
    size_t length = 0;
    while (length < 4 && std::isalnum(static_cast<unsigned char>(field[length]))) ++length;
    return std::string(field, length);
}

std::string Name(const char* field) { return std::string(field, ::strnlen(field, 32)); }

const Installed* Find(const product_info* query) {
    for (const Installed& product : Products()) {
        if (product.group == Name(query->groupName) && product.product == Name(query->productName))
            return &product;
    }
    return nullptr;
}

void Fill(product_info* record, const Installed& product) {
    std::memset(record, 0, sizeof *record);
    // At most 31 bytes, so that a zero from the memset still ends the name within the 32 bytes
    // that Name scans.
    std::memcpy(record->groupName, product.group.data(), std::min<size_t>(31, product.group.size()));
    std::memcpy(record->productName, product.product.data(), std::min<size_t>(31, product.product.size()));
    std::memcpy(record->region, product.region.data(), std::min<size_t>(4, product.region.size()));
    std::memcpy(record->language, product.language.data(), std::min<size_t>(4, product.language.size()));
    std::memcpy(record->versionCode, product.code, 3);
    record->versionCode[3] = ' ';
}

}  // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// Looks at the product name alone, so of two groups with the same product the one listed first in
// the fixture answers.
STANDIN_EXPORT unsigned char ReadProductInfo(const char* productName, const char*, product_info* record) {
    for (const Installed& product : Products()) {
        if (product.product == productName) {
            Fill(record, product);
            return 1;
        }
    }
    return 0;
}

STANDIN_EXPORT unsigned char ChkLanguageProductEx(product_info* query, void*, product_info* found,
                                                  std::int32_t*, char*) {
    const Installed* product = Find(query);
    if (product == nullptr) return 0;
    Fill(found, *product);
    return product->region == CodeText(query->region) && product->language == CodeText(query->language);
}

STANDIN_EXPORT unsigned char ChkVersionProductEx(product_info* query, const char* target, int hasTarget,
                                                 product_info* found, std::int32_t*, char*) {
    const Installed* product = Find(query);
    if (product == nullptr) return 0;
    Fill(found, *product);
    // Strictly older: an offer equal to the installed version does not apply.
    const bool older = std::memcmp(product->code, query->versionCode, 3) < 0;
    // The target is read only when hasTarget is set, and one shorter than three characters sets no
    // limit. With 1.2.0 installed and 1.3.0 offered, target "125" lets the offer apply, since
    // "120" is not above it, while target "110" rules it out.
    const bool withinTarget =
        !hasTarget || std::strlen(target) < 3 || std::memcmp(product->code, target, 3) <= 0;
    return older && withinTarget;
}
