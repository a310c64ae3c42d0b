// The name under which a received object is stored in its camera folder: the
// camera's own name when nothing there could be taken for it, else the name
// with "_<n>" added. A raw or TIFF picture starts a new base name that a
// following JPEG or sound memo of the same shot joins.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace ovt {

// Answers whether an item of this name exists in the camera folder.
using NameExists = std::function<bool(const std::string& name)>;

// Chooses the stored name for fileName. lastBaseName is the base remembered
// from the previous raw, JPEG or TIFF picture; it is updated as the rule says.
// When every number up to 9999 is taken the object keeps its own name (and
// creating it then fails rather than overwrite anything).
// With `mayJoin` false a JPEG or sound memo is named afresh even when it would
// join the remembered name (which turned out to be taken).
std::string ChooseStoredName(const std::string& fileName, std::string& lastBaseName, const NameExists& exists,
                             bool mayJoin = true);

// The longest name a folder entry can have, in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

// A single path component from the camera made safe: no '/' or '\', no control
// characters (C0, DEL, C1; each becomes '_'), never empty, "." or "..", and at
// most kMaxNameBytes bytes, shortened on a character boundary keeping the
// extension.
std::string SafeComponent(const std::string& name);

}  // namespace ovt
