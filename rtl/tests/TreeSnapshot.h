#pragma once

// Everything a copy should carry of a tree, read without following links, for comparing
// trees and for proving that a tree was left alone.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "FileText.h"

namespace ovvtest {

struct ItemState {
    unsigned int type = 0;
    unsigned int mode = 0;
    long long mtime = 0;
    long mtimeNanoseconds = 0;
    std::string content;  // file data, or a link's target
    std::map<std::string, std::string> attributes;

    bool operator==(const ItemState& other) const {
        return type == other.type && mode == other.mode && mtime == other.mtime &&
               mtimeNanoseconds == other.mtimeNanoseconds && content == other.content &&
               attributes == other.attributes;
    }
};

using TreeState = std::map<std::string, ItemState>;

inline std::map<std::string, std::string> UserAttributes(const std::string& path) {
    std::map<std::string, std::string> attributes;
    char names[4096];
    const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::string(names + at).size()) + 1) {
        const std::string name = names + at;
        if (name.rfind("user.", 0) != 0) continue;
        std::string value(1 << 16, '\0');
        const ssize_t length = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        attributes[name] = value;
    }
    return attributes;
}

inline void AddState(const std::string& path, const std::string& relative, TreeState* tree) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return;
    ItemState item;
    item.type = status.st_mode & S_IFMT;
    item.mode = status.st_mode & 07777;
    item.mtime = status.st_mtim.tv_sec;
    item.mtimeNanoseconds = status.st_mtim.tv_nsec;
    item.attributes = UserAttributes(path);
    if (S_ISREG(status.st_mode)) {
        item.content = orvel::test::fileText(path);
    } else if (S_ISLNK(status.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        target.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        item.content = target;
    }
    (*tree)[relative] = item;
    if (!S_ISDIR(status.st_mode)) return;
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) AddState(path + "/" + name, relative + "/" + name, tree);
}

// The tree at `path`, its items named relative to it ("" for the root itself).
inline TreeState SnapshotOf(const std::string& path) {
    TreeState tree;
    AddState(path, "", &tree);
    return tree;
}

// Items below the root, in the order a copy meets them (sorted names, folders before
// their contents).
inline std::vector<std::string> ItemsBelow(const TreeState& tree) {
    std::vector<std::string> items;
    for (const auto& entry : tree) {
        if (!entry.first.empty()) items.push_back(entry.first);
    }
    // "a/b" sorts after "a" and before "a.txt" in a walk, but not in a plain string sort.
    std::sort(items.begin(), items.end(), [](const std::string& x, const std::string& y) {
        std::string a = x, b = y;
        std::replace(a.begin(), a.end(), '/', '\x01');
        std::replace(b.begin(), b.end(), '/', '\x01');
        return a < b;
    });
    return items;
}

}  // namespace ovvtest
