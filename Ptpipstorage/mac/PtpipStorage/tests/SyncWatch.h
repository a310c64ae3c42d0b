// Watches this test program's renames, syncs and removals, to tell what a
// power cut at a given moment could take back: a file's content survives only
// once synced, a new name in a folder (or a name's removal) only once the
// folder is synced after it. Opens are told too, to see what is read.
#pragma once

#include <functional>
#include <string>

namespace synctest {

// True when `path` and the content it names now would survive a power cut.
bool SurvivesAPowerCut(const std::string& path);
// True when `path` was removed and its folder synced since: a power cut would
// not bring it back.
bool RemovalSurvivesAPowerCut(const std::string& path);

// True when the attributes last set on `path` would survive a power cut: an
// fsync (fdatasync leaves attributes out) of the file came after them.
bool AttributesSurviveAPowerCut(const std::string& path);

// Called before each file is opened ("open"), removed ("unlink"), renamed
// ("rename", with the new name), given an attribute ("setxattr", lsetxattr
// or fsetxattr) or synced ("fsync", either call) while it is set (empty: none).
void Observe(std::function<void(const std::string& step, const std::string& path)> observer);
// The next sync of `path` fails as a failing disk's would, after the observer
// has been told of it.
void FailNextSync(const std::string& path);

}  // namespace synctest
