/*
 * Carries out the exported call: checks the record, resolves the alias to a path, then edits or
 * questions the login user's preferences. SetLaunchTransferOn makes the checks and turns
 * exceptions into result codes; Edit finds the user, takes on that identity when root acts for
 * someone else, and takes one COvvICPrefControl through load, change and write. Changes come
 * before the question, so a call that asks for both gets an answer that includes its own change.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "ICPrefControl.h"
#include "LaunchTransfer.h"
#include "LaunchUser.h"
#include "OvTRLaunch/OvTRLaunch.h"
#include "orvel/file_items.h"
#include "orvel/fs_identity.h"
#include "orvel/paths.h"

namespace trlaunch {
namespace {

namespace fs = std::filesystem;

// The folder, made 0700 when missing; a link or anything else than a folder is refused.
bool RealFolder(const fs::path& folder, bool create) {
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::int32_t Edit(std::uint32_t flags, const std::string& application, TRLaunchParam& param,
                  const LaunchSystem& system) {
    std::optional<orvel::UserAccount> user = LaunchUser(system.loginUid);
    std::optional<orvel::paths::UserFolders> folders =
        user ? orvel::paths::userFolders(user->uid) : std::nullopt;
    if (!folders) return kTRGeneralError;
    // Built before any folder is made, so a missing host identifier throws with nothing left
    // behind.
    COvvICPrefControl control(system.oldestSystem);
    // Every path is walked as the user, so that a link the user planted leads nowhere the user
    // could not go, and what is made belongs to the user.
    std::optional<orvel::FsIdentityScope> identity;
    if (::geteuid() == 0 && user->uid != 0) identity.emplace(*user);
    const fs::path byHost = folders->preferences / "ByHost";

    std::int32_t result = kTRNoError;
    if (flags & (AutoLaunch | DisableAutoLaunch | SetImageCaptureList | RemoveImageCaptureList)) {
        // mkdir makes a single level, so the parent has to come first.
        if (!RealFolder(folders->preferences, true) || !RealFolder(byHost, true)) return kTRGeneralError;
        if ((result = control.Initialize(byHost)) != kTRNoError) return result;
        result = control.SetICPreference(RemoveClassicPath(application), flags);
        if (result != kTRNoError) return result;
        result = control.Synchronize(byHost);
    }
    // The answer comes from a fresh load of the file. A missing ByHost folder is not made: the
    // answer is then false and the call still succeeds.
    if (flags & IsAutoLaunch) {
        param.bIsAutoLaunch = false;
        if (RealFolder(byHost, false)) {
            if (const std::int32_t read = control.Initialize(byHost); read != kTRNoError) return read;
            param.bIsAutoLaunch = control.HoldsPath(application);
        }
    }
    return result;
}

}  // namespace

std::int32_t SetLaunchTransferOn(std::uint32_t flags, TRLaunchParam* param,
                                 const LaunchSystem& system) noexcept {
    try {
        if (!param) return kTRGeneralError;
        if (param->version != kTRLaunchParamVersion) {
            param->bIsAutoLaunch = false;
            return kTRGeneralError;
        }
        param->bIsAvailable = true;
        if (flags & IsAvailable) {
            param->bIsAvailable = trlaunch::IsAvailableVersion(trlaunch::GetOSVersion());
            if (!param->bIsAvailable) return kTRGeneralError;
        }
        // An alias is required whatever the flags, even for IsAvailable alone, but bIsAvailable
        // has its answer by this point.
        if (!param->applicationAlias || !*param->applicationAlias) return kTRGeneralError;
        std::optional<std::string> application = orvel::resolveAlias(**param->applicationAlias);
        if (!application) return kTRGeneralError;
        return Edit(flags, *application, *param, system);
    } catch (const eOvvError& error) {
        // Thrown by the COvvICPrefControl constructor when it finds no host identifier.
        return error.code;
    } catch (...) {
        // An exception leaving this noexcept function would end the calling program.
        return kTRGeneralError;
    }
}

}  // namespace trlaunch

extern "C" std::int32_t SetLaunchTransfer(std::uint32_t flags, TRLaunchParam* param) noexcept {
    return trlaunch::SetLaunchTransferOn(flags, param, trlaunch::LaunchSystem{});
}
