// Replacing a file whole: readers see the old or the new content, never a part.
#pragma once

#include <string>

// Writes through a temporary file beside `path` and renames it into place.
bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned mode);
