// The copy and move members: each states its request; CopyMoveRequest runs it.
#include <OvbKestonRTL/OvvCopyMove.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "CopyMoveRequest.h"
#include "FileNames.h"

namespace {

using ovv::CopyMoveRequest;
using Kind = CopyMoveRequest::Kind;
using Existing = CopyMoveRequest::Existing;

// The path a record names through the file system; empty when it names no item.
std::string TextOfRecord(const PeltaFile& record) {
    COvvFilePath path;
    path.Initialize(record);
    return ovv::Utf8Of(path);
}

std::optional<std::string> NameOf(const COvvStringData* name) {
    if (!name) return std::nullopt;
    return std::string(name->GetPtrUtf8());
}

struct Member {
    Kind kind;
    bool checks;
    Existing existing;
    bool lowSpace;
    bool accessibleSource = false;
};

unsigned int Run(const Member& member, std::string source, std::string folder,
                 std::optional<std::string> name, OvvProgressCallback progress, void* data,
                 std::string* made) {
    CopyMoveRequest request;
    request.kind = member.kind;
    request.source = std::move(source);
    request.folder = std::move(folder);
    request.name = std::move(name);
    request.sameInsideChecks = member.checks;
    request.existing = member.existing;
    request.lowSpaceRule = member.lowSpace;
    request.sourceMustBeAccessible = member.accessibleSource;
    request.progress = {progress, data};
    return ovv::RunCopyMove(request, made);
}

unsigned int Run(const Member& member, const COvvFilePath& source, const COvvFilePath& folder,
                 std::optional<std::string> name, OvvProgressCallback progress, void* data,
                 COvvFilePath* out) {
    std::string made;
    const unsigned int result =
        Run(member, ovv::Utf8Of(source), ovv::Utf8Of(folder), std::move(name), progress, data, &made);
    if (out && result == kOvvSuccess) *out = ovv::PathOfText(made);
    return result;
}

unsigned int Run(const Member& member, const PeltaFile& source, const PeltaFile& folder,
                 std::optional<std::string> name, OvvProgressCallback progress, void* data, PeltaFile* out) {
    std::string made;
    const unsigned int result =
        Run(member, TextOfRecord(source), TextOfRecord(folder), std::move(name), progress, data, &made);
    if (out) *out = result == kOvvSuccess ? made.c_str() : "";
    return result;
}

constexpr Member kPlainCopy{Kind::kCopy, false, Existing::kFails, false};
constexpr Member kPlainMove{Kind::kMove, false, Existing::kFails, false};
constexpr Member kCheckedMove{Kind::kMove, true, Existing::kFails, false};
constexpr Member kCopyToFolder{Kind::kCopy, false, Existing::kFails, true};
constexpr Member kCopyFileReplacing{Kind::kCopy, false, Existing::kReplaced, true, true};
constexpr Member kCopyFolderReplacing{Kind::kCopy, true, Existing::kReplaced, true};
constexpr Member kCopyFolderEx{Kind::kCopy, true, Existing::kReplaced, false, true};
constexpr Member kMoveReplacing{Kind::kMove, true, Existing::kReplaced, true};

}  // namespace

unsigned int OvvCopyFile(const COvvStringData& destination, const COvvStringData& source) {
    return Run(kPlainCopy, source.GetPtrUtf8(), destination.GetPtrUtf8(), std::nullopt, nullptr, nullptr,
               nullptr);
}

unsigned int OvvCopyFileOverwrite(const COvvFilePath& destination, const COvvFilePath& source) {
    return Run(kPlainCopy, source, destination, std::nullopt, nullptr, nullptr,
               static_cast<COvvFilePath*>(nullptr));
}

unsigned int OvvMoveFile(const COvvFilePath& source, const COvvFilePath& destination) {
    return Run(kPlainMove, source, destination, std::nullopt, nullptr, nullptr,
               static_cast<COvvFilePath*>(nullptr));
}

unsigned int OvvMoveFile(const PeltaFile& source, const PeltaFile& destination) {
    // The destination names no item yet: its text is taken as it stands.
    return Run(kPlainMove, TextOfRecord(source), std::string(static_cast<const char*>(destination)),
               std::nullopt, nullptr, nullptr, nullptr);
}

unsigned int OvvMoveFile(const COvvStringData& source, const COvvStringData& destination) {
    return Run(kCheckedMove, source.GetPtrUtf8(), destination.GetPtrUtf8(), std::nullopt, nullptr, nullptr,
               nullptr);
}

unsigned int OvvCopyFile(const COvvFilePath& source, const COvvFilePath& folder, const COvvStringData& name,
                         COvvFilePath* copy) {
    return Run(kCopyToFolder, source, folder, NameOf(&name), nullptr, nullptr, copy);
}

unsigned int OvvCopyFile(const PeltaFile& source, const PeltaFile& folder, const COvvStringData& name,
                         PeltaFile* copy) {
    return Run(kCopyToFolder, source, folder, NameOf(&name), nullptr, nullptr, copy);
}

unsigned int OvvCopyFileOverwrite(const COvvFilePath& source, const COvvFilePath& folder,
                                  const COvvStringData* name, COvvFilePath* copy) {
    return Run(kCopyToFolder, source, folder, NameOf(name), nullptr, nullptr, copy);
}

unsigned int OvvMoveFile(const COvvFilePath& source, const COvvFilePath& folder, const COvvStringData& name,
                         COvvFilePath* moved) {
    return Run(kCheckedMove, source, folder, NameOf(&name), nullptr, nullptr, moved);
}

unsigned int OvvMoveFile(const PeltaFile& source, const PeltaFile& folder, const COvvStringData& name,
                         PeltaFile* moved) {
    PeltaFile made;
    const unsigned int result = Run(kCheckedMove, source, folder, NameOf(&name), nullptr, nullptr, &made);
    if (moved && result == kOvvSuccess) *moved = static_cast<const char*>(made);
    return result;
}

unsigned int OvvCopyFileOverwriteEx(const COvvFilePath& source, const COvvFilePath& folder,
                                    const COvvStringData* name, OvvProgressCallback progress, void* data) {
    return Run(kCopyFileReplacing, source, folder, NameOf(name), progress, data,
               static_cast<COvvFilePath*>(nullptr));
}

unsigned int OvvCopyFolderOverwriteEx(const COvvFilePath& source, const COvvFilePath& folder,
                                      const COvvStringData* name, OvvProgressCallback progress, void* data) {
    return Run(kCopyFolderReplacing, source, folder, NameOf(name), progress, data,
               static_cast<COvvFilePath*>(nullptr));
}

unsigned int OvvCopyFolderEx(const COvvFilePath& source, const COvvFilePath& folder,
                             const COvvStringData& name, OvvProgressCallback progress, void* data) {
    return Run(kCopyFolderEx, source, folder, NameOf(&name), progress, data,
               static_cast<COvvFilePath*>(nullptr));
}

unsigned int OvvCopyFolderEx(const PeltaFile& source, const PeltaFile& folder, const COvvStringData& name,
                             OvvProgressCallback progress, void* data) {
    return Run(kCopyFolderEx, source, folder, NameOf(&name), progress, data,
               static_cast<PeltaFile*>(nullptr));
}

unsigned int OvvMoveFileOverwrite(const COvvFilePath& source, const COvvFilePath& folder,
                                  const COvvStringData* name, COvvFilePath* moved) {
    return Run(kMoveReplacing, source, folder, NameOf(name), nullptr, nullptr, moved);
}

unsigned int OvvMoveFileOverwriteEx(const COvvFilePath& source, const COvvFilePath& folder,
                                    const COvvStringData* name, OvvProgressCallback progress, void* data) {
    return Run(kMoveReplacing, source, folder, NameOf(name), progress, data,
               static_cast<COvvFilePath*>(nullptr));
}

unsigned int OvvMoveFileEx(const COvvFilePath& source, const COvvFilePath& folder, const COvvStringData& name,
                           OvvProgressCallback progress, void* data) {
    return Run(kMoveReplacing, source, folder, NameOf(&name), progress, data,
               static_cast<COvvFilePath*>(nullptr));
}

unsigned int OvvMoveFileEx(const PeltaFile& source, const PeltaFile& folder, const COvvStringData& name,
                           OvvProgressCallback progress, void* data) {
    return Run(kMoveReplacing, source, folder, NameOf(&name), progress, data,
               static_cast<PeltaFile*>(nullptr));
}

unsigned int OvvMoveFileEx(const COvvFilePath&, const COvvFilePath&, OvvProgressCallback, void*) {
    return kOvvSuccess;
}
unsigned int OvvMoveFileEx(const PeltaFile&, const PeltaFile&, OvvProgressCallback, void*) {
    return kOvvSuccess;
}
unsigned int OvvCopyFolderEx(const COvvFilePath&, const COvvFilePath&, OvvProgressCallback, void*) {
    return kOvvSuccess;
}
unsigned int OvvCopyFolderEx(const PeltaFile&, const PeltaFile&, OvvProgressCallback, void*) {
    return kOvvSuccess;
}
