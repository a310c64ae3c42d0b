// The notifier bundle's constant property lists ("Constants") and skin images ("Graphics"), read once
// and kept for the life of the object.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "orvel/bundle.h"
#include "orvel/ui/image.h"
#include "orvel/value.h"

namespace qn {

// A resource or folder name is one plain file name (no '/', not "." or "..", no NUL): anything
// else names no resource.
bool IsPlainName(std::string_view name);

class QNBundleResources {
public:
    explicit QNBundleResources(orvel::Bundle bundle) : bundle_(std::move(bundle)) {}

    // The resources of the bundle this program is the code of, made on first use and kept until
    // the program ends; null (the next call tries again) for a program outside a bundle.
    static QNBundleResources* mainBundleResources();
    // dictionaryForConstantResource and imageForGraphicResource of mainBundleResources(); null
    // without it.
    static const orvel::Value::Dictionary* mainConstantDictionary(std::string_view name);
    static const orvel::ui::Image* mainImageForGraphicResource(std::string_view name);

    const orvel::Bundle& bundle() const { return bundle_; }

    // The file "Constants/<name>", or an empty path (logged) when it is missing.
    std::filesystem::path pathForConstantResource(std::string_view name) const;
    // The file's dictionary, cached by name; null (logged, tried again next time) when unreadable.
    const orvel::Value::Dictionary* dictionaryForConstantResource(std::string_view name);
    // The file "Graphics/<name>", or an empty path.
    std::filesystem::path pathForGraphicResource(std::string_view name) const;
    // The PNG image of that name, cached by name; null for an empty name or an unreadable file
    // (not cached, so a later call tries again).
    const orvel::ui::Image* imageForGraphicResource(std::string_view name);

    // A value of a constant dictionary of the given kind; null when the file, the key or the kind is wrong.
    const std::string* constantString(std::string_view file, std::string_view key);
    const orvel::Value::Dictionary* constantDictionary(std::string_view file, std::string_view key);

private:
    orvel::Bundle bundle_;
    std::map<std::string, orvel::Value::Dictionary, std::less<>> constants_;
    std::map<std::string, orvel::ui::Image, std::less<>> images_;
};

}  // namespace qn
