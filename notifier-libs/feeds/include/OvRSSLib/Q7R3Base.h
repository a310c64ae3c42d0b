// The library's entry: analyses feed and outline files and keeps their contents by path.
#pragma once

#include <map>
#include <vector>

#include "OvRSSLib/Q7R3Content.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace Q7R3RSSLib {

struct PathStatusPair {
    Q7R3String path;
    bool parsed = false;
};
using PathStatusVector = std::vector<PathStatusPair>;

class Q7R3Base {
public:
    Q7R3Base();
    ~Q7R3Base();
    Q7R3Base(const Q7R3Base&) = delete;
    Q7R3Base& operator=(const Q7R3Base&) = delete;

    // Sets each entry's parsed flag; returns how many were parsed.
    long AnalyzeContentFiles(PathStatusVector& files);
    // Owned by this object; null for a path without content.
    Q7R3Content* GetContent(Q7R3String& path);
    // "Feed", "OPML" or "Unknown"; one shared empty string for a path without content.
    Q7R3String& GetFormat(Q7R3String& path);
    bool DeleteContentFile(Q7R3String& path);
    bool DeleteAllContentFiles();

    Q7R3String GetContentType(Q7R3String& rootName);
    Q7R3String GetContentVersion(Q7R3String& rootName, Q7R3XmlFile* file);
    // The content for `format`, given the file (which it then owns) and the version.
    Q7R3Content* MakeContent(Q7R3String& format, Q7R3XmlFile* file, Q7R3String& version);

private:
    std::map<Q7R3String, Q7R3Content*> contents_;
    std::map<Q7R3String, Q7R3String> formats_;
};

}  // namespace Q7R3RSSLib

#pragma GCC visibility pop
