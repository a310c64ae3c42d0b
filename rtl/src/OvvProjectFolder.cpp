// The project name, the project temporary folder and temporary files.
#include <OvbKestonRTL/OvvFileUtilities.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "FileNames.h"
#include "TempNames.h"

#include <orvel/mutex.h>
#include <orvel/paths.h>

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace ovv {
namespace {

TempNameCounter g_tempNames;  // the library's own
orvel::Mutex g_projectNameMutex;
std::string g_projectName ORVEL_GUARDED_BY(g_projectNameMutex);

// Returns a copy made under the lock, so callers build their paths without holding the mutex.
std::string ProjectName() {
    orvel::MutexLock lock(g_projectNameMutex);
    return g_projectName;
}

// The user's own temporary root: made 0700 when missing, and used only when it is a real
// folder (not a link) of this user that nobody else may enter.
std::optional<std::string> UserTemporaryRoot() {
    // The effective user decides both which folders are looked up and who must own the root.
    const uid_t user = geteuid();
    const auto folders = orvel::paths::userFolders(user);
    if (!folders || folders->temporary.empty()) return std::nullopt;
    const std::string root = folders->temporary.string();
    // An existing entry is accepted here because the checks below decide whether it may be used.
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat status {};
    // The mask 077 covers the group and other bits: mode 0700 leaves 0 and passes, while 0755
    // leaves 055 and is refused.
    if (lstat(root.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != user ||
        (status.st_mode & 077) != 0) {
        return std::nullopt;
    }
    return root;
}

// The project temporary folder's text: <root>/Orvel[/<project>]/RTL.
std::optional<std::string> ProjectTempText() {
    const auto root = UserTemporaryRoot();
    if (!root) return std::nullopt;
    std::string path = *root + "/Orvel";
    const std::string project = ProjectName();
    // An empty project name leaves its level out: project "P" gives <root>/Orvel/P/RTL, no project
    // gives <root>/Orvel/RTL. OvvGetProjectTempFolder builds the same path on its own, so the two
    // must be changed together.
    if (!project.empty()) path += "/" + project;
    return path + "/RTL";
}

// Creates the first free OvvTmpNNNN file in the folder. There are 10000 such names, which is also
// the limit on attempts; when they run out the answer is kOvvNoRoom. Errors that another name
// would not cure return at once.
unsigned int TempFileIn(TempNameCounter& names, const std::string& folder, COvvFilePath* file) {
    for (int tried = 0; tried < 10000; ++tried) {
        char name[16];
        // The remainder keeps the number to four digits, so a counter value of 12345 gives
        // "OvvTmp2345". The ten characters and the terminator fit the buffer.
        std::snprintf(name, sizeof name, "OvvTmp%04u", names.Next() % 10000);
        const std::string path = JoinPath(folder, name);
        switch (CreateExclusive(path)) {
            case 0:
                if (file) *file = PathOfText(path);
                return kOvvSuccess;
            case EACCES:
            case EPERM:
            case EROFS:
                return kOvvRefused;
            case ENOENT:
            case ENOTDIR:
                return kOvvNotFound;
            case ENOSPC:
            case EDQUOT:
                return kOvvNoRoom;
            default:
                break;  // the name is taken (by a file, a folder or a link): the next one
        }
    }
    return kOvvNoRoom;
}

}  // namespace

// A null folder means the project temporary folder, which is made on the way. A given folder must
// yield an FSRef and is not created. A null file still creates the file but does not tell its
// name.
unsigned int CreateTempFile(TempNameCounter& names, const COvvFilePath* folder, COvvFilePath* file) {
    COvvFilePath where;
    if (folder) {
        FSRef ref;
        if (folder->GetFSRef(&ref) != kOvvSuccess) return kOvvNotFound;
        where = *folder;
    } else if (OvvGetProjectTempFolder(&where) != kOvvSuccess) {
        return kOvvRefused;
    }
    return TempFileIn(names, Utf8Of(where), file);
}

unsigned int CreateTempFile(TempNameCounter& names, const PeltaFile* folder, PeltaFile* file) {
    if (!file) return kOvvInvalid;
    COvvFilePath made;
    unsigned int result;
    if (folder) {
        COvvFilePath where;
        where.Initialize(*folder);
        result = CreateTempFile(names, &where, &made);
    } else {
        result = CreateTempFile(names, static_cast<const COvvFilePath*>(nullptr), &made);
    }
    // The output is emptied first, so after a failure the caller finds an empty path and not an
    // old one.
    static_cast<char*>(*file)[0] = '\0';
    if (OvvSucceeded(result)) made.GetPeltaPath(file);
    return result;
}

}  // namespace ovv

// An empty name is valid and takes the project level out of the path. A refused name leaves the
// previous one in force.
unsigned int OvvSetProjectName(const COvvStringData& name) {
    const std::string text = name.GetPtrUtf8();
    // The name becomes a folder of the temporary path: one component or none.
    if (!text.empty() && !ovv::IsSingleComponent(text)) return kOvvInvalid;
    orvel::MutexLock lock(ovv::g_projectNameMutex);
    ovv::g_projectName = text;
    return kOvvSuccess;
}

unsigned int OvvGetProjectTempFolder(COvvFilePath* folder) {
    const auto root = ovv::UserTemporaryRoot();
    if (!root) return kOvvInvalid;
    std::string path = *root + "/Orvel";
    // mkdir makes one level at a time, so the parents come first. Its result is not looked at,
    // which lets folders that already exist pass.
    mkdir(path.c_str(), 0755);
    const std::string project = ovv::ProjectName();
    if (!project.empty()) {
        path += "/" + project;
        mkdir(path.c_str(), 0755);
    }
    path += "/RTL";
    mkdir(path.c_str(), 0755);
    const COvvStringData text = ovv::Utf8String(path);
    COvvFilePath made;
    const unsigned int result = made.Initialize(&text);
    // The folder is assigned whatever Initialize returned, so callers must go by the result code.
    if (folder) *folder = made;
    return result;
}

// Removes the RTL folder with its content and keeps the levels above it. The error_code overload
// reports failures without throwing, and they are dropped here.
void OvvClearProjectTempFolder() {
    const auto path = ovv::ProjectTempText();
    if (!path) return;
    std::error_code ignored;
    std::filesystem::remove_all(*path, ignored);  // links inside are removed, never followed
}

// Both public forms draw from the one counter g_tempNames, so their numbers continue each other.
unsigned int OvvCreateTempFile(const COvvFilePath* folder, COvvFilePath* file) {
    return ovv::CreateTempFile(ovv::g_tempNames, folder, file);
}

unsigned int OvvCreateTempFile(const PeltaFile* folder, PeltaFile* file) {
    return ovv::CreateTempFile(ovv::g_tempNames, folder, file);
}
