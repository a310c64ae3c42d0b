// The process's 8-bit system encoding.
#pragma once

namespace ovv {

// The process's 8-bit system encoding, as an iconv name. It is fixed when the library is
// loaded (UTF-8), whatever the C locale says: programs that the daemon starts run in the
// C locale.
const char* SystemEncoding();

// Tests run the library under another system encoding (such as MACINTOSH). The name must
// live as long as the process; call it before other threads use the library.
void SetSystemEncodingForTesting(const char* iconvName);

}  // namespace ovv
