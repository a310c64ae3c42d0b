/*
 * Turns names and paths between plain UTF-8 text, the library's strings and its path objects, and
 * builds and claims new names. Text reaches a path object by way of a library string, while a
 * record initializes it directly.
 */
#include "FileNames.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace ovv {

bool IsSingleComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string Utf8Of(const COvvFilePath& path) {
    COvvStringData text;
    path.GetFullPath(&text);
    return text.GetPtrUtf8();
}

COvvStringData Utf8String(const std::string& text) {
    COvvStringData string;
    string.InitWithUtf8(text.c_str());
    return string;
}

COvvFilePath PathOfText(const std::string& text) {
    COvvFilePath path;
    const COvvStringData string = Utf8String(text);
    path.Initialize(&string);
    return path;
}

COvvFilePath PathOfRecord(const PeltaFile& record) {
    COvvFilePath path;
    path.Initialize(record);
    return path;
}

std::string JoinPath(std::string folder, const std::string& name) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::size_t skip = 0;
    while (skip < name.size() && name[skip] == '/') ++skip;
    // An empty folder gives the name alone, and the root adds no second slash: "/a//" with "/b"
    // becomes "/a/b".
    if (folder.empty()) return name.substr(skip);
    if (folder == "/") return "/" + name.substr(skip);
    return folder + "/" + name.substr(skip);
}

int CreateExclusive(const std::string& path) {
    // O_EXCL makes check and creation one step, so two callers cannot both get the name.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    return close(fd) == 0 ? 0 : errno;
}

}  // namespace ovv
