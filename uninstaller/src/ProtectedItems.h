// What a held item may never be, decided by device and inode rather than by a path's text: the
// system's and the suite's folders (and the folders above them), every module folder with what lies
// inside it, and the paths unticked modules keep. A text can reach one object in many spellings
// (root's links, /proc); the object itself has one identity.
#pragma once

#include <sys/types.h>

#include <compare>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "HeldParent.h"
#include "PathRules.h"

namespace sweeptor {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const Identity&) const = default;
};

// The identities of the held folder and of every folder above it up to "/" (".." step by step, so
// the folders as they really lie); none when the chain cannot be read or is deeper than any path.
std::optional<std::vector<Identity>> FolderChain(int folder);

enum class Verdict {
    Allowed,
    Refused,  // a system or suite folder, or one holding it: the entry is a fault ("Failed")
    Kept,     // a module folder, inside one, or what an unticked module keeps ("Ignored")
};

struct Judgement {
    Verdict verdict = Verdict::Allowed;
    std::string reason;
};

class ProtectedItems {
public:
    // The fixed system folders, `folders`, the module folders and the paths kept, each resolved as
    // it lies now (links followed, and the link itself too).
    ProtectedItems(const ProtectedFolders& folders, const std::vector<std::string>& moduleFolders,
                   const std::vector<std::string>& keptPaths);

    // What may become of the held item (its parent open, its name never followed).
    Judgement judge(const HeldParent& item) const;

private:
    void addFolder(const std::string& path, const char* what, bool withAncestors);
    void addModule(const std::string& path);
    void addKept(const std::string& path);

    std::map<Identity, std::string> refused_;               // each with its reason
    std::set<Identity> usrFolders_;                         // /usr: every folder in it is the system's
    std::set<Identity> modules_;                            // the module folders
    std::set<Identity> aboveModules_;                       // a module folder or a folder above one
    std::set<Identity> aboveKept_;                          // a kept item or a folder above one
    std::set<std::pair<Identity, std::string>> keptNames_;  // a kept item's folder and name
};

}  // namespace sweeptor
