// Showing stored pictures: the viewer Glimvane or the raw editor Tesselan are
// the programs configured for them, started as the console user with the file
// as their one argument; the desktop's opener (xdg-open by default) reveals the
// camera folder at the end of a session. Nothing goes through a shell.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

#include <orvel/mutex.h>
#include <orvel/users.h>

#include "OvtPictureChoices/ViewerConfiguration.h"

namespace ovt {

class ViewerLauncher {
public:
    explicit ViewerLauncher(ViewerCommands commands) : commands_(std::move(commands)) {}
    ~ViewerLauncher();

    // The program for a ShowWithApp value of 0 (viewer) or 1 (raw editor): the
    // configured one when it is installed (an executable file), else the
    // desktop's opener, which starts the user's default application; none for
    // any other value or when neither is installed.
    std::optional<std::filesystem::path> ChosenProgram(int showWithApp) const;

    // Starts the program with the file as the console user and waits up to 2 s
    // for it: true when it exited with status 0 or still runs then; false when
    // there is no console user, it could not be started or it failed.
    bool Open(const std::filesystem::path& program, const std::filesystem::path& file,
              const std::optional<orvel::UserAccount>& user);

    // Opens the folder with the desktop's opener as the console user.
    bool Reveal(const std::filesystem::path& folder, const std::optional<orvel::UserAccount>& user);

private:
    void ReapFinished();

    ViewerCommands commands_;
    orvel::Mutex lock_;
    std::vector<pid_t> started_ ORVEL_GUARDED_BY(lock_);
};

}  // namespace ovt
