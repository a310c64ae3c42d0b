/*
 * Finds a picture by asking GIO for an icon and then looking for the icon's names as PNG files on
 * disk. The public functions differ only in how they get the icon; PictureOf then tries its names
 * in order, and PictureNamed searches the theme folders for each. Nothing is cached, so each call
 * searches the disk again.
 */
#include "FileIcons.h"

#include <gio/gio.h>

#include "GObjectRef.h"

namespace borrin {

namespace {

namespace fs = std::filesystem;

constexpr const char* kIconSize = "48x48";
constexpr const char* kThemes[] = {"Adwaita", "hicolor"};
constexpr const char* kContexts[] = {"mimetypes", "places", "apps", "devices", "emblems"};

// The user's own folder comes first, so its pictures win over the system's.
std::vector<fs::path> IconFolders() {
    std::vector<fs::path> folders{fs::path(g_get_user_data_dir()) / "icons"};
    for (const char* const* at = g_get_system_data_dirs(); *at; ++at)
        folders.push_back(fs::path(*at) / "icons");
    return folders;
}

std::shared_ptr<orvel::ui::Image> PictureNamed(const std::string& name) {
    // A slash would let the name lead out of the context folder.
    if (name.empty() || name.find('/') != std::string::npos) return nullptr;
    // The folder is the outermost loop: a hicolor picture in the user's folder beats an Adwaita
    // one in a system folder.
    for (const fs::path& folder : IconFolders()) {
        for (const char* theme : kThemes) {
            for (const char* context : kContexts) {
                auto image =
                    orvel::ui::Image::fromPngFile(folder / theme / kIconSize / context / (name + ".png"));
                if (image) return std::make_shared<orvel::ui::Image>(std::move(*image));
            }
        }
    }
    return nullptr;
}

// The first of the icon's names that a theme has a picture for.
std::shared_ptr<orvel::ui::Image> PictureOf(GIcon* icon) {
    // Icons that are not themed carry no names to look up.
    if (!icon || !G_IS_THEMED_ICON(icon)) return nullptr;
    for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name) {
        if (auto image = PictureNamed(*name)) return image;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<orvel::ui::Image> IconForFile(const fs::path& path) {
    const GObjectRef<GFile> file(g_file_new_for_path(path.c_str()));
    // Links are followed here, so a link gets its target's icon. The icon belongs to `info`, which
    // must outlive the PictureOf call.
    const GObjectRef<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_ICON,
                                                       G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    return info ? PictureOf(g_file_info_get_icon(info.get())) : nullptr;
}

std::shared_ptr<orvel::ui::Image> IconForFiles(const std::vector<fs::path>& paths) {
    if (paths.size() == 1) return IconForFile(paths.front());
    if (paths.empty()) return nullptr;
    const char* names[] = {"emblem-documents", "folder-documents", "text-x-generic"};
    // GLib copies the names, so the local array may go; the count must match its length.
    const GObjectRef<GIcon> icon(g_themed_icon_new_from_names(const_cast<char**>(names), 3));
    return PictureOf(icon.get());
}

std::shared_ptr<orvel::ui::Image> IconForFileType(const std::string& type) {
    if (type.empty() || type.size() > 255) return nullptr;
    // A slash marks a MIME type. Otherwise "txt" becomes the file name "x.txt", and with no data
    // given GIO guesses from the name alone.
    const std::unique_ptr<char, GFree> contentType(
        type.find('/') != std::string::npos
            ? g_content_type_from_mime_type(type.c_str())
            : g_content_type_guess(("x." + type).c_str(), nullptr, 0, nullptr));
    if (!contentType) return nullptr;
    const GObjectRef<GIcon> icon(g_content_type_get_icon(contentType.get()));
    return PictureOf(icon.get());
}

}  // namespace borrin
