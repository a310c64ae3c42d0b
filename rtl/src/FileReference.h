#pragma once

#include <OvbKestonRTL/OvvPlatformTypes.h>

#include <optional>
#include <string>
#include <sys/stat.h>

namespace ovv {

// File-system error numbers of the system the library was first written for; the file
// operations map them onto result codes.
constexpr int kNoErr = 0;
constexpr int kDirFulErr = -33;
constexpr int kDskFulErr = -34;
constexpr int kNsvErr = -35;
constexpr int kFnfErr = -43;
constexpr int kFLckdErr = -45;
constexpr int kVLckdErr = -46;
constexpr int kFBsyErr = -47;
constexpr int kDupFNErr = -48;
constexpr int kOpWrErr = -49;
constexpr int kParamErr = -50;
constexpr int kWPrErr = -61;
constexpr int kAfpAccessDenied = -5000;
constexpr int kErrFSBadFSRef = -1401;
constexpr int kErrFSForkNotFound = -1302;  // not a file (a folder)
constexpr int kDiffVolErr = -1303;

// The file-system error number for an errno value.
int ErrorFromErrno(int error);

// A reference to the existing item at a UTF-8 path (symbolic links resolved).
int PathMakeRef(const char* path, FSRef* ref);
// The path of a referenced item, when the item is still there.
std::optional<std::string> RefMakePath(const FSRef& ref);
// stat of a referenced item, when the item is still there.
std::optional<struct stat> RefStat(const FSRef& ref);
// Whether an item exists at a UTF-8 path (following links, as the reference does).
bool ItemExists(const char* path);

}  // namespace ovv
