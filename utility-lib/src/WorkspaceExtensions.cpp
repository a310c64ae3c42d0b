// Opening and revealing paths and URLs, and application look-ups of the workspace.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <limits.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <orvel/desktop_opener.h>
#include <orvel/paths.h>

#include "ApplicationSearch.h"
#include "Borrin/FrameworkExtensions.h"
#include "Borrin/Processes.h"
#include "Borrin/XStringLaunch.h"
#include "Borrin/XStringPath.h"
#include "GObjectRef.h"

namespace borrin {

namespace {

namespace fs = std::filesystem;

// A text of exactly this length still passes.
constexpr std::size_t kMaximumURLLength = 8192;
// The call on the bus blocks the calling thread, for at most this long.
constexpr int kShowItemsTimeoutMs = 5000;

// Tests the form alone: a scheme that starts with a letter, a colon, then permitted characters.
// "mailto:a" passes; "/tmp/a:b" fails on its first character and "notes" for want of a colon.
bool IsURL(const std::string& text) {
    if (text.empty() || text.size() > kMaximumURLLength) return false;
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    const auto schemeCharacter = [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    };
    if (!std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), schemeCharacter))
        return false;
    // The characters a URL may hold (RFC 3986), '%' for escapes included; no space, control or
    // other byte.
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // The ASCII test comes first because isalnum depends on the locale and might accept higher
        // bytes.
        return u < 0x80 && (std::isalnum(u) || kAllowed.find(c) != std::string_view::npos);
    });
}

// Nothing when the key is absent or its value is not a string. An empty optional never equals a
// string, so callers can compare the result directly and a bundle without the key does not match.
std::optional<std::string> BundleString(const orvel::Bundle& bundle, std::string_view key) {
    const orvel::Value* value = nullptr;
    const auto found = bundle.info().find(key);
    if (found != bundle.info().end()) value = &found->second;
    const std::string* text = value ? value->asString() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

using BundleTest = std::function<bool(const fs::path&, const orvel::Bundle&)>;
using AppInfoTest = std::function<bool(GAppInfo*)>;

// Folders are searched in the order given, and the first fitting bundle ends the search.
std::optional<std::string> FirstBundle(std::span<const fs::path> folders, const BundleTest& fits) {
    for (const fs::path& folder : folders) {
        std::error_code error;
        std::vector<fs::path> bundles;
        // A folder that cannot be opened sets the error and yields an empty range, so the search
        // moves on to the next one.
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().extension() == ".app" && entry.is_directory(error))
                bundles.push_back(entry.path());
        }
        // Directory order is unspecified; sorting makes the choice between several fitting bundles
        // repeatable.
        std::sort(bundles.begin(), bundles.end());
        for (const fs::path& path : bundles) {
            const auto bundle = orvel::Bundle::open(path);
            if (bundle && fits(path, *bundle)) return path.string();
        }
    }
    return std::nullopt;
}

// Returns the path of the desktop file, not of the program it starts. launchApplication depends on
// that when it looks at the suffix.
std::optional<std::string> FirstAppInfo(const AppInfoTest& fits) {
    GList* all = g_app_info_get_all();
    std::optional<std::string> found;
    for (GList* at = all; at && !found; at = at->next) {
        auto* application = static_cast<GAppInfo*>(at->data);
        // The type is checked before the cast in the next line, which is valid for desktop entries
        // alone.
        if (!G_IS_DESKTOP_APP_INFO(application) || !fits(application)) continue;
        // An entry without a file name does not end the search. The name is copied into the
        // string, since the entry that owns it is released below.
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(application))) found = file;
    }
    // The list and the references it holds belong to the caller, so both are released, also after
    // an early match.
    g_list_free_full(all, g_object_unref);
    return found;
}

std::string DesktopIdentifier(GAppInfo* application) {
    const char* id = g_app_info_get_id(application);
    std::string text = id ? id : "";
    constexpr std::string_view kSuffix = ".desktop";
    // "editor.desktop" becomes "editor", so callers can give an identifier without the suffix. A
    // missing id gives an empty text.
    if (text.ends_with(kSuffix)) text.resize(text.size() - kSuffix.size());
    return text;
}

// Asks the desktop's file manager over the session bus to show the item. False means no bus, no
// such service, an error reply or a timeout, and RevealItem then takes another way.
bool ShowItemsOnBus(const fs::path& item) {
    GError* error = nullptr;
    const GObjectRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    const GObjectRef<GFile> file(g_file_new_for_path(item.c_str()));
    const std::unique_ptr<char, GFree> uri(g_file_get_uri(file.get()));
    // The "^as" in the format reads a C array up to its null entry, so the closing nullptr is
    // required.
    const char* uris[] = {uri.get(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    // The reply is owned here and carries nothing of use; its arrival alone counts as success.
    g_variant_unref(reply);
    return true;
}

}  // namespace

// Tries the criteria in a fixed order, creator, identifier, then name, and skips those that are
// null. A match on an earlier one wins even if a later one would point to a different application.
// For identifier and name, bundles in the folders come before desktop entries; the creator is
// looked for in bundles only.
std::optional<std::string> FindApplication(const std::string* name, const std::string* creator,
                                           const std::string* identifier,
                                           std::span<const fs::path> bundleFolders) {
    if (creator) {
        if (auto found = FirstBundle(bundleFolders, [&](const fs::path&, const orvel::Bundle& bundle) {
                return BundleString(bundle, "CFBundleSignature") == *creator;
            }))
            return found;
    }
    if (identifier) {
        if (auto found = FirstBundle(bundleFolders, [&](const fs::path&, const orvel::Bundle& bundle) {
                return bundle.identifier() == *identifier;
            }))
            return found;
        if (auto found = FirstAppInfo(
                [&](GAppInfo* application) { return DesktopIdentifier(application) == *identifier; }))
            return found;
    }
    if (name) {
        if (auto found = FirstBundle(bundleFolders, [&](const fs::path& path, const orvel::Bundle& bundle) {
                // The file name counts without its extension, so "Editor.app" matches "Editor", as
                // does a bundle whose CFBundleName says so.
                return path.stem() == *name || BundleString(bundle, "CFBundleName") == *name;
            }))
            return found;
        if (auto found = FirstAppInfo([&](GAppInfo* application) {
                const char* shown = g_app_info_get_name(application);
                // The shown name can be null and is tested before the comparison; the desktop
                // identifier serves as the second chance.
                return (shown && *name == shown) || DesktopIdentifier(application) == *name;
            }))
            return found;
    }
    return std::nullopt;
}

bool RevealItem(const fs::path& item, const fs::path& opener) {
    std::error_code error;
    // symlink_status does not follow the link, so a link whose target is gone can still be
    // revealed.
    if (!fs::exists(fs::symlink_status(item, error))) return false;
    if (ShowItemsOnBus(item)) return true;
    // The fallback opens the folder around the item, without selecting the item in it.
    return orvel::openWithDesktop(item.parent_path().string(), nullptr, opener);
}

namespace XStringAsURL {
bool openAsURL(const std::string& string) { return IsURL(string) && orvel::openWithDesktop(string); }
}  // namespace XStringAsURL

namespace XStringPath {

bool open(const std::string& path) {
    // PATH_MAX counts the terminating zero, so the longest path accepted has PATH_MAX - 1 bytes.
    return path.size() < PATH_MAX && XStringLaunch::launchWithLaunchFlags(path, 0);
}

bool show(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) return false;
    // The tilde is expanded first: absolute would treat "~/a" as a relative path and put the
    // current folder in front. The result also has a parent folder for RevealItem to open.
    return RevealItem(fs::absolute(expandingTilde(path)), orvel::kDesktopOpener);
}

}  // namespace XStringPath

namespace XWorkspaceLaunchServices {

std::optional<std::string> applicationForName(const std::string* name, const std::string* creator,
                                              const std::string* identifier) {
    // The single folder becomes the span that FindApplication searches; it lives until the call
    // returns.
    const fs::path folders[] = {orvel::paths::applicationsFolder()};
    return FindApplication(name, creator, identifier, folders);
}

std::optional<std::string> frontProcessPath() {
    FSRef reference;
    if (!FSGetFrontProcess(&reference)) return std::nullopt;
    return XStringPath::stringWithFSRef(&reference);
}

std::optional<std::string> frontProcessIdentifier() {
    const auto path = frontProcessPath();
    // Nothing comes back if there is no front process, if its path does not open as a bundle, or
    // if the bundle has no identifier.
    if (!path) return std::nullopt;
    const auto bundle = orvel::Bundle::open(*path);
    return bundle ? bundle->identifier() : std::nullopt;
}

bool launchApplication(const std::string* name, std::uint32_t launchFlags) {
    if (!name) return false;
    const auto path = applicationForName(name, nullptr, nullptr);
    if (!path) return false;
    // The look-up returns either a bundle folder or a desktop file, and the suffix tells them
    // apart. Desktop entries are launched through GIO, which takes no launch flags, so launchFlags
    // matters for bundles only.
    if (path->ends_with(".desktop")) {
        const GObjectRef<GDesktopAppInfo> application(g_desktop_app_info_new_from_filename(path->c_str()));
        // A desktop file that cannot be loaded gives a null reference and so false, without
        // reaching the launch.
        return application && g_app_info_launch(G_APP_INFO(application.get()), nullptr, nullptr, nullptr);
    }
    return XStringLaunch::launchWithLaunchFlags(*path, launchFlags);
}

}  // namespace XWorkspaceLaunchServices

}  // namespace borrin
