// Why the notifier runs: its launch types, the launch file LaunchQuillon writes for it and the
// notification that tells a running notifier to read that file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/local_messages.h"
#include "orvel/notice.h"
#include "orvel/notification_center.h"
#include "orvel/value.h"

namespace qn {

// The notifier's local-message service: one socket per user (see orvel/local_messages.h).
inline constexpr std::string_view QNServiceName = "Orvel Quillon 2";
inline constexpr std::string_view QNSetLaunchTypeNotification = "QNSetLaunchTypeNotification";
inline constexpr std::string_view QNDistributedNotificationObject = "QNDistributedNotificationObject";
// Posted on the default centre after a launch file was read on the notification above.
inline constexpr orvel::Notice<> QNAppLaunchTypeDidChangeNotification{"QNAppLaunchTypeDidCahngeNotification"};

inline constexpr std::string_view QNLaunchFileName = "com.orvel.Orvel Quillon 2 Launcher.plist";
inline constexpr std::string_view QNLaunchTypeKey = "LaunchType";
inline constexpr std::string_view QNOnlyLaunchedKey = "OnlyLaunched";

enum QNLaunchType : int {
    QNLaunchTypeNone = 0,
    QNLaunchTypeUser = 1,
    QNLaunchTypeAppCheckUpdate = 2,
    QNLaunchTypeAppLaunched = 3,
    QNLaunchTypeLoginItems = 4,
    QNLaunchTypeInstaller = 5,
};

// 1 to 5 for "User" .. "Installer" in any case, else 0.
int QNLaunchTypeFromString(std::string_view text);
// The text of 1 to 5, else "(Unknown)".
std::string QNStringFromLaunchType(int type);

int QNAppLaunchType();
int QNAppPreviousLaunchType();
// 0 and nothing changed when `type` is 0 or the current one; else the current type becomes the
// previous one, `type` the current one, and the result is 1.
int QNAppSetLaunchType(int type);
// Reads the caller's launch file, takes a known type from it as QNAppSetLaunchType does (1 when
// it changed the type), and removes the file; 0 when there is no file to read.
int QNAppSetLaunchTypeFromFile();

// The folder of the caller's launch file and of its notifier's socket. For a user: the session's
// runtime folder (/run/user/<uid>), made 0700 where it can be; in a session without one (no
// logind), a private folder of the user's own, "orvel-<uid>" in /tmp, made 0700 and used only when
// it is a folder (no link) of this user's that nobody else may enter. For root: its temporary
// folder (/var/tmp/orvel). Nothing, with the reason in `error`, when no such folder can be had.
std::optional<std::filesystem::path> QNPrivateRuntimeFolder(std::string* error = nullptr);
// The caller's notifier's socket: "orvel/Orvel Quillon 2" in that folder (for root, in /run/orvel).
std::optional<std::filesystem::path> QNServiceAddress(std::string* error = nullptr);

// The launch file of `uid`: in that user's own temporary folder, never shared with others, so
// that nobody else can plant it or hold its name. For the caller's own uid it lies in
// QNPrivateRuntimeFolder (empty when there is none).
std::filesystem::path QNLaunchFilePath(uid_t uid);
// Writes the options for the caller's notifier: a new file in the same folder that then replaces
// the launch file. The folder is made (0700) when missing. False with the reason on failure.
bool QNWriteLaunchFile(const orvel::Value& options, std::string* error = nullptr);
// The launch file's dictionary, when it is a regular file of the caller's own that holds one; a
// link or another user's file is not followed or read.
std::optional<orvel::Value::Dictionary> QNReadLaunchFile(const std::filesystem::path& path);

// Hears the set-launch-type notification on the notifier's service socket: reads the launch file
// and tells the application through the default centre.
class QNNotificationObserver {
public:
    explicit QNNotificationObserver(
        orvel::NotificationCenter& center = orvel::NotificationCenter::defaultCenter())
        : center_(center) {}
    void observe(const orvel::LocalMessage& message);

private:
    orvel::NotificationCenter& center_;
};

}  // namespace qn
