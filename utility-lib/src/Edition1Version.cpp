#include "Borrin/Edition1Members.h"

namespace borrin::edition1 {

namespace {

// Kept in the binary whether or not anyone asks: what(1)-style tools search for the marker.
[[gnu::used]] constexpr char kVersionText[] = "@(#)Borrin v1.0 (2006-03-31)";

}  // namespace

const char* info() { return kVersionText; }

}  // namespace borrin::edition1
