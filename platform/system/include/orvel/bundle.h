// Bundles: folders laid out as Name.ext/Contents/{Info.plist, MacOS/, Resources/<lang>.lproj/,
// Frameworks/, SharedSupport/}, their Info.plist, their resources and their code.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/value.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

class Bundle {
 public:
  // The bundle folder at `path` (its bytes used unchanged); nothing when no folder is there.
  // A bundle without a readable Info.plist has an empty info dictionary and says why in infoError().
  static std::optional<Bundle> open(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path contentsFolder() const { return path_ / "Contents"; }
  std::filesystem::path executableFolder() const { return contentsFolder() / "MacOS"; }
  std::filesystem::path resourcesFolder() const { return contentsFolder() / "Resources"; }
  std::filesystem::path frameworksFolder() const { return contentsFolder() / "Frameworks"; }
  std::filesystem::path sharedSupportFolder() const { return contentsFolder() / "SharedSupport"; }

  const Value::Dictionary& info() const;
  const std::string& infoError() const { return infoError_; }
  const Value* infoValue(std::string_view key) const;
  // CFBundleIdentifier, when it is a string.
  std::optional<std::string> identifier() const;

  // MacOS/<CFBundleExecutable>, or MacOS/<the bundle's name without extension> when the key is
  // missing. Nothing when the key names anything but a plain file name.
  std::optional<std::filesystem::path> executablePath() const;

  // A resource file "<name>.<type>" (type may be empty) in Resources/[subfolder/], found first among
  // the resources of no language, then in <language>.lproj for each language in turn (each also
  // without its region, and under its old English name such as English.lproj), then in the
  // language of CFBundleDevelopmentRegion.
  std::optional<std::filesystem::path> resourcePath(std::string_view name, std::string_view type,
                                                    std::span<const std::string> languages = {},
                                                    std::string_view subfolder = {}) const;

  // Loads the bundle's code (dlopen of executablePath(), which stays loaded for the life of the
  // process) and looks up one exported entry. Null with the reason in *error when either fails.
  void* lookUpEntry(std::string_view name, std::string* error = nullptr) const;

 private:
  Bundle(std::filesystem::path path, Value::Dictionary info, std::string infoError);

  std::filesystem::path path_;
  std::shared_ptr<const Value::Dictionary> info_;
  std::string infoError_;
};

// The user's languages in order of preference from LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// ("de_DE.UTF-8" gives "de_DE"); "C" and "POSIX" count as none.
std::vector<std::string> preferredLanguages();

// The bundle whose code `executable` is (Name.ext/Contents/MacOS/<program>); nothing for a
// program that runs from anywhere else.
std::optional<Bundle> bundleOfExecutable(const std::filesystem::path& executable);

// The Frameworks place of the program running from `executable`, where its private libraries
// lie: Contents/Frameworks of its bundle when it runs from Name.ext/Contents/MacOS/, else the lib/
// folder beside its own folder (<prefix>/bin/x finds <prefix>/lib).
std::filesystem::path hostFrameworksFolderOf(const std::filesystem::path& executable);
// The same for this process, found from /proc/self/exe (never from the environment).
std::filesystem::path hostFrameworksFolder();

}  // namespace orvel

#pragma GCC visibility pop
