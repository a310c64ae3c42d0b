// Where a test finds the staged suite and the source tree's fixtures. The places are compiled into
// one file of the build (TestPlaces.cpp), not into every test, so that a test compiled in one
// checkout is the same object in another and the compiler cache serves it.
#pragma once

#include <string>

namespace orvel::test {

// The staged install of this build (build/stage).
std::string stageFolder();
// The top of the source tree.
std::string sourceFolder();

#ifdef ORVEL_TEST_SOURCE_SUBDIR
// This test program's own source folder (its fixtures), as its CMake target names it.
inline std::string testSourceFolder() { return sourceFolder() + "/" ORVEL_TEST_SOURCE_SUBDIR; }
#endif

}  // namespace orvel::test
