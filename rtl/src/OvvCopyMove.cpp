// The copy and move members: each states its request; CopyMoveRequest runs it.
#include <OvbKestonRTL/OvvCopyMove.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "CopyMoveRequest.h"
#include "FileNames.h"
#include "OvvPathHandlers.h"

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

// A null pointer becomes "no name", which is not the same as an empty name: in RunReplacing the
// first makes the folder itself the destination, the second is refused.
std::optional<std::string> NameOf(const COvvStringData* name) {
    if (!name) return std::nullopt;
    return std::string(name->GetPtrUtf8());
}

// The fixed part of a request, by which the plain members differ from each other. The constants
// below fill it by position, so the order of the fields matters.
struct Member {
    Kind kind;
    bool checks;
    Existing existing;
    bool lowSpace;
};

// The other two overloads of Run convert their arguments to text and end here. The texts are taken
// by value and moved into the request, and a null `made` is passed on as it is.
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
    request.progress = {progress, data, {}};
    return ovv::RunCopyMove(request, made);
}

unsigned int Run(const Member& member, const COvvFilePath& source, const COvvFilePath& folder,
                 std::optional<std::string> name, OvvProgressCallback progress, void* data,
                 COvvFilePath* out) {
    std::string made;
    const unsigned int result =
        Run(member, ovv::Utf8Of(source), ovv::Utf8Of(folder), std::move(name), progress, data, &made);
    // Written on success only; after a failure the caller's path keeps its old value.
    if (out && result == kOvvSuccess) *out = ovv::PathOfText(made);
    return result;
}

unsigned int Run(const Member& member, const PeltaFile& source, const PeltaFile& folder,
                 std::optional<std::string> name, OvvProgressCallback progress, void* data, PeltaFile* out) {
    std::string made;
    const unsigned int result =
        Run(member, TextOfRecord(source), TextOfRecord(folder), std::move(name), progress, data, &made);
    // Unlike the path overload, this one writes the record on failure too, leaving it empty. A
    // member that must keep the caller's record has to pass a local one, as the move into a folder
    // does.
    if (out) *out = result == kOvvSuccess ? made.c_str() : "";
    return result;
}

// A replacing member: its path handler's rules and whether the low-space rule applies.
struct Replacing {
    ovv::PathRules rules;
    bool lowSpace;
};

// Its work runs through a path handler, to folder/name (or the folder itself).
template <typename Handler>
unsigned int RunReplacing(const Replacing& member, const std::string& source, const std::string& folder,
                          const std::optional<std::string>& name, OvvProgressCallback progress, void* data,
                          std::string* made) {
    // A record that names no item arrives here as empty text, so it is refused before a handler
    // exists.
    if (source.empty() || folder.empty()) return kOvvRefused;
    // Keeps the result directly inside the folder: "b" passes, while "b/c" and ".." are refused.
    if (name && !ovv::IsSingleComponent(*name)) return kOvvRefused;
    // With folder "/y" and name "b" the destination is "/y/b"; without a name it is "/y" itself.
    const std::string destination = name ? ovv::JoinPath(folder, *name) : folder;
    std::unique_ptr<Handler> handler =
        Handler::InitWithSource(source.c_str(), destination.c_str(), member.rules);
    // The callback has to be set before Perform, which does the whole work within this call.
    handler->SetProgress(progress, data);
    const unsigned int result = handler->Perform(made);
    // The rule is given the folder, not the joined destination. The two refusals above return
    // earlier and never reach it.
    return member.lowSpace ? ovv::ApplyLowSpaceRule(result, folder) : result;
}

// Converts the paths to text for the overload above and, on success only, turns the resulting text
// back into a path. The default for `out` serves the members that report no path.
template <typename Handler>
unsigned int RunReplacing(const Replacing& member, const COvvFilePath& source, const COvvFilePath& folder,
                          const std::optional<std::string>& name, OvvProgressCallback progress, void* data,
                          COvvFilePath* out = nullptr) {
    std::string made;
    const unsigned int result =
        RunReplacing<Handler>(member, ovv::Utf8Of(source), ovv::Utf8Of(folder), name, progress, data, &made);
    if (out && result == kOvvSuccess) *out = ovv::PathOfText(made);
    return result;
}

// The record members of this family have no output parameter, so the path made is not asked for.
template <typename Handler>
unsigned int RunReplacing(const Replacing& member, const PeltaFile& source, const PeltaFile& folder,
                          const std::optional<std::string>& name, OvvProgressCallback progress, void* data) {
    return RunReplacing<Handler>(member, TextOfRecord(source), TextOfRecord(folder), name, progress, data,
                                 nullptr);
}

// The fields are kind, same/inside checks, treatment of an existing item, and low-space rule. All
// five ask for Existing::kFails. kPlainMove and kCheckedMove differ only in the checks, kPlainCopy
// and kCopyToFolder only in the low-space rule.
constexpr Member kPlainCopy{Kind::kCopy, false, Existing::kFails, false};
constexpr Member kPlainMove{Kind::kMove, false, Existing::kFails, false};
constexpr Member kCheckedMove{Kind::kMove, true, Existing::kFails, false};
constexpr Member kCopyToFolder{Kind::kCopy, false, Existing::kFails, true};
constexpr Member kCheckedCopy{Kind::kCopy, true, Existing::kFails, false};
// The inner pair is handed to the handler unchanged; the last value turns on the low-space rule,
// which kCopyFolderEx alone goes without.
constexpr Replacing kCopyFileReplacing{{false, true}, true};
constexpr Replacing kCopyFolderReplacing{{true, false}, true};
constexpr Replacing kCopyFolderEx{{true, true}, false};
constexpr Replacing kMoveReplacing{{true, false}, true};

}  // namespace

// The destination comes first here, and the call to Run swaps the two. The overloads that take a
// folder and a name start with the source, so check the order when changing a call from one to the
// other.
unsigned int OvvCopyFile(const COvvStringData& destination, const COvvStringData& source) {
    return Run(kPlainCopy, source.GetPtrUtf8(), destination.GetPtrUtf8(), std::nullopt, nullptr, nullptr,
               nullptr);
}

// Also destination first, swapped for Run. The cast gives the null pointer the type of the path
// overload's last parameter.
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

// Asks for the same/inside checks, which the two-argument moves of paths and records leave out.
unsigned int OvvMoveFile(const COvvStringData& source, const COvvStringData& destination) {
    return Run(kCheckedMove, source.GetPtrUtf8(), destination.GetPtrUtf8(), std::nullopt, nullptr, nullptr,
               nullptr);
}

unsigned int OvvCopyFile(const COvvFilePath& source, const COvvFilePath& folder, const COvvStringData& name,
                         COvvFilePath* copy) {
    return Run(kCopyToFolder, source, folder, NameOf(&name), nullptr, nullptr, copy);
}

// On failure `copy` is emptied by the record overload of Run, whereas the path version of this
// member leaves it as it was.
unsigned int OvvCopyFile(const PeltaFile& source, const PeltaFile& folder, const COvvStringData& name,
                         PeltaFile* copy) {
    return Run(kCopyToFolder, source, folder, NameOf(&name), nullptr, nullptr, copy);
}

// Runs the same request as OvvCopyFile into a folder, Existing::kFails included; the difference is
// that the name may be null here.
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
    // Run empties its output record on failure, so the result goes to a local one first and the
    // caller's record changes only on success.
    PeltaFile made;
    const unsigned int result = Run(kCheckedMove, source, folder, NameOf(&name), nullptr, nullptr, &made);
    if (moved && result == kOvvSuccess) *moved = static_cast<const char*>(made);
    return result;
}

// A null name makes `folder` the full path of the copy, not the place to put it in.
unsigned int OvvCopyFileOverwriteEx(const COvvFilePath& source, const COvvFilePath& folder,
                                    const COvvStringData* name, OvvProgressCallback progress, void* data) {
    return RunReplacing<ovv::OvvCopyPath>(kCopyFileReplacing, source, folder, NameOf(name), progress, data);
}

unsigned int OvvCopyFolderOverwriteEx(const COvvFilePath& source, const COvvFilePath& folder,
                                      const COvvStringData* name, OvvProgressCallback progress, void* data) {
    return RunReplacing<ovv::OvvCopyPath>(kCopyFolderReplacing, source, folder, NameOf(name), progress, data);
}

// The handler's result is returned as it is, since kCopyFolderEx has no low-space rule;
// OvvCopyFolderOverwriteEx applies it.
unsigned int OvvCopyFolderEx(const COvvFilePath& source, const COvvFilePath& folder,
                             const COvvStringData& name, OvvProgressCallback progress, void* data) {
    return RunReplacing<ovv::OvvCopyPath>(kCopyFolderEx, source, folder, NameOf(&name), progress, data);
}

unsigned int OvvCopyFolderEx(const PeltaFile& source, const PeltaFile& folder, const COvvStringData& name,
                             OvvProgressCallback progress, void* data) {
    return RunReplacing<ovv::OvvCopyPath>(kCopyFolderEx, source, folder, NameOf(&name), progress, data);
}

// The one member of the replacing family that reports the path made; it takes no progress callback
// in exchange.
unsigned int OvvMoveFileOverwrite(const COvvFilePath& source, const COvvFilePath& folder,
                                  const COvvStringData* name, COvvFilePath* moved) {
    return RunReplacing<ovv::OvvMovePath>(kMoveReplacing, source, folder, NameOf(name), nullptr, nullptr,
                                          moved);
}

unsigned int OvvMoveFileOverwriteEx(const COvvFilePath& source, const COvvFilePath& folder,
                                    const COvvStringData* name, OvvProgressCallback progress, void* data) {
    return RunReplacing<ovv::OvvMovePath>(kMoveReplacing, source, folder, NameOf(name), progress, data);
}

// Uses the same handler and rules as OvvMoveFileOverwriteEx, but the name is required.
unsigned int OvvMoveFileEx(const COvvFilePath& source, const COvvFilePath& folder, const COvvStringData& name,
                           OvvProgressCallback progress, void* data) {
    return RunReplacing<ovv::OvvMovePath>(kMoveReplacing, source, folder, NameOf(&name), progress, data);
}

unsigned int OvvMoveFileEx(const PeltaFile& source, const PeltaFile& folder, const COvvStringData& name,
                           OvvProgressCallback progress, void* data) {
    return RunReplacing<ovv::OvvMovePath>(kMoveReplacing, source, folder, NameOf(&name), progress, data);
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

namespace ovv {

// Differs from OvvCopyFile into a folder in two settings: the same/inside checks are on and the
// low-space rule is off.
unsigned int OvvCopyFileChecked(const COvvFilePath& source, const COvvFilePath& folder,
                                const COvvStringData& name, COvvFilePath* copy) {
    return Run(kCheckedCopy, source, folder, NameOf(&name), nullptr, nullptr, copy);
}

}  // namespace ovv
