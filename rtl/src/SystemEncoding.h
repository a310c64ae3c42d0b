// The process's 8-bit system encoding.
#pragma once

namespace ovv {

// The process's 8-bit system encoding, as an iconv name: UTF-8, whatever the C locale says
// (programs that the daemon starts run in the C locale).
inline constexpr char kSystemEncoding[] = "UTF-8";

}  // namespace ovv
