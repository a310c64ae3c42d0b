/*
 * Answers questions about the kind and type codes of the item at a path, launches it, handles its
 * label colour and runs scripts. The kind questions go through getLSItemInfoRecord, which expands
 * the tilde and fills only the requested fields. Launching starts an application itself but asks
 * GIO for the default application of a document. Label and script-file functions turn the path
 * into a reference or a filesystem path and hand it to the matching FS or OSA call.
 */
#include "Borrin/XStringLaunch.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>

#include "Borrin/FileManager.h"
#include "Borrin/XString.h"
#include "Borrin/XStringPath.h"
#include "GObjectRef.h"
#include "ItemInfo.h"

namespace borrin::XStringLaunch {

namespace {

// The default application GIO gives for the item's content type.
GObjectRef<GAppInfo> DefaultApplicationFor(const std::string& path) {
    const GObjectRef<GFile> file(g_file_new_for_path(path.c_str()));
    const GObjectRef<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                       G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info) return nullptr;
    // The string belongs to info, so info has to live until the lookup below is done.
    const char* type = g_file_info_get_content_type(info.get());
    if (!type) return nullptr;
    // The call returns a new reference, which GObjectRef takes over. FALSE also admits
    // applications that cannot open URIs.
    return GObjectRef<GAppInfo>(g_app_info_get_default_for_type(type, FALSE));
}

// The result points at the caller's own variable and lives no longer than that. Null means that no
// reference could be made.
FSRef* ReferenceOrNull(const std::string& path, FSRef& reference) {
    return XStringPath::getFSRef(path, &reference) ? &reference : nullptr;
}

}  // namespace

bool getLSItemInfoRecord(const std::string& path, LSItemInfoRecord* record, std::uint32_t whichInfo) {
    if (!record) return false;
    *record = LSItemInfoRecord{};
    // The record is cleared before this step, so after a failure the caller finds default values
    // and not old ones.
    const auto info = ItemInfoOf(XStringPath::expandingTilde(path));
    if (!info) return false;
    // Fields that were not asked for keep their defaults, so a caller must request each field it
    // reads.
    if (whichInfo & kLSRequestAllFlags) record->flags = info->flags;
    if (whichInfo & kLSRequestTypeCreator) {
        record->filetype = info->type;
        record->creator = info->creator;
    }
    if (whichInfo & kLSRequestExtension) record->extension = info->extension;
    return true;
}

bool isLSItemInfoRecordFlagOn(const std::string& path, std::uint32_t mask, bool defaultResult) {
    LSItemInfoRecord record;
    if (!getLSItemInfoRecord(path, &record, kLSRequestAllFlags)) return defaultResult;
    // All bits of the mask must be set, not just one of them.
    return (record.flags & mask) == mask;
}

bool isAlias(const std::string& path) {
    return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsAliasFile, false);
}
bool isApplication(const std::string& path) {
    return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsApplication, false);
}
bool isContainer(const std::string& path) {
    return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsContainer, false);
}
bool isInvisible(const std::string& path) {
    return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsInvisible, false);
}
bool isPackage(const std::string& path) {
    return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsPackage, false);
}
bool isSymbolicLink(const std::string& path) {
    return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsSymlink, false);
}
bool isVolume(const std::string& path) { return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsVolume, false); }
bool isPlainFile(const std::string& path) {
    // Unlike the other flag tests, this one answers true when the item's information cannot be
    // read.
    return isLSItemInfoRecordFlagOn(path, kLSItemInfoIsPlainFile, true);
}
bool isDirectory(const std::string& path) { return isContainer(path) && !isVolume(path); }
// Stricter than isDirectory: a package is a directory but not a folder. Each test reads the item's
// information anew.
bool isFolder(const std::string& path) { return isContainer(path) && !isPackage(path) && !isVolume(path); }

OSType HFSFileType(const std::string& path) {
    LSItemInfoRecord record;
    // Zero stands both for an unreadable item and for a stored type of 0. HFSFileTypeString gives
    // nullopt for either, since that code has no text form.
    return getLSItemInfoRecord(path, &record, kLSRequestTypeCreator) ? record.filetype : 0;
}

OSType HFSCreator(const std::string& path) {
    LSItemInfoRecord record;
    return getLSItemInfoRecord(path, &record, kLSRequestTypeCreator) ? record.creator : 0;
}

std::optional<std::string> HFSFileTypeString(const std::string& path) {
    return XStringValueConvert::stringWithOSType(HFSFileType(path));
}

std::optional<std::string> HFSCreatorString(const std::string& path) {
    return XStringValueConvert::stringWithOSType(HFSCreator(path));
}

std::optional<std::string> applicationOfRole(const std::string& path, std::uint32_t) {
    const auto application = DefaultApplicationFor(XStringPath::expandingTilde(path));
    // The cast below is valid only for a desktop application, and other kinds have no such file
    // name to give.
    if (!application || !G_IS_DESKTOP_APP_INFO(application.get())) return std::nullopt;
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(application.get()));
    if (!file) return std::nullopt;
    // Copied, because the name belongs to the application object, which is released on return.
    return std::string(file);
}

bool launchWithLaunchFlags(const std::string& path, std::uint32_t launchFlags) {
    const std::string expanded = XStringPath::expandingTilde(path);
    // Tested on the expanded path, since the same string is used for the launch below.
    if (isApplication(expanded)) {
        const std::filesystem::path application = expanded;
        return LSLaunchURLWithLaunchFlags(&application, launchFlags);
    }
    const auto application = DefaultApplicationFor(expanded);
    if (!application) return false;
    const GObjectRef<GFile> file(g_file_new_for_path(expanded.c_str()));
    // A one-element list on the stack. GIO only borrows the list and the file during the call, so
    // neither needs to be freed through it.
    GList documents{file.get(), nullptr, nullptr};
    return g_app_info_launch(application.get(), &documents, nullptr, nullptr);
}

unsigned labelColorIndex(const std::string& path) {
    FSRef reference;
    return FSGetLabelColorIndex(ReferenceOrNull(path, reference));
}

std::uint8_t labelColorValue(const std::string& path) {
    FSRef reference;
    return FSGetLabelColorValue(ReferenceOrNull(path, reference));
}

bool setLabelColorIndex(const std::string& path, unsigned index) {
    FSRef reference;
    // Limited to 255 before the cast, which would otherwise wrap and turn 256 into 0.
    return FSSetLabelColorIndex(ReferenceOrNull(path, reference),
                                static_cast<std::uint8_t>(std::min(index, 255u)));
}

bool setLabelColorValue(const std::string& path, std::uint8_t value) {
    FSRef reference;
    return FSSetLabelColorValue(ReferenceOrNull(path, reference), value);
}

OSAID loadOSAFile(const std::string& path, ComponentInstance component) {
    const std::filesystem::path url = path;
    return OSALoadFileFromURL(component, &url);
}

OSAError executeOSAScript(const std::string& source, AEDesc* text, AEDesc* result) {
    return OSAExecuteScriptString(&source, text, result);
}

OSAError executeOSAScriptFile(const std::string& path, const AEDesc* event, AEDesc* text, AEDesc* result) {
    const std::filesystem::path url = path;
    return OSAExecuteScriptFileURL(&url, event, text, result);
}

OSAError runOSAScriptFile(const std::string& path, AEDesc* text, AEDesc* result) {
    return executeOSAScriptFile(path, nullptr, text, result);
}

std::int16_t openResourceFork(const std::string& path, bool writable) {
    FSRef reference;
    // The tilde is expanded here because getFSRef passes the path on unchanged. The result -1
    // means that RFOpen was not tried.
    if (!XStringPath::getFSRef(XStringPath::expandingTilde(path), &reference)) return -1;
    return RFOpen(&reference, writable);
}

}  // namespace borrin::XStringLaunch
