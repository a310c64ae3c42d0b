// Checks and conversions of file names and paths.
#pragma once

#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>

#include <string>

class PeltaFile;

namespace ovv {

// Whether a name is one path component: not "", ".", "..", and without "/". Names come
// from cameras too.
bool IsSingleComponent(const std::string& name);

// The UTF-8 text of a path or string.
std::string Utf8Of(const COvvFilePath& path);
inline std::string Utf8Of(const COvvStringData& text) { return text.GetPtrUtf8(); }
COvvStringData Utf8String(const std::string& text);
COvvFilePath PathOfText(const std::string& text);
// The path a Pelta path record holds.
COvvFilePath PathOfRecord(const PeltaFile& record);

// Joins a folder and a name with exactly one "/" between them.
std::string JoinPath(std::string folder, const std::string& name);

// Creates a new empty file; 0, or the errno of the refusal (EEXIST when the name is taken).
int CreateExclusive(const std::string& path);

}  // namespace ovv
