/*
 * Loads Specula at run time and forwards three calls to it. The constructor opens the file and
 * looks up each function; a call whose function was not found answers 0 without touching its
 * output arguments. The function pointers are valid only while the handle is open, which is why
 * the object closes it at destruction and cannot be copied.
 */
#include <dlfcn.h>

#include "Q7R3RuleLibrary/ProductInfo.h"
#include "orvel/bundle.h"
#include "orvel/log.h"

namespace Q7R3RuleLibrary {

SpeculaLibrary& SpeculaLibrary::Shared() {
    // Built at the first call and kept to the end of the process, so a library put in place later
    // is not noticed.
    static SpeculaLibrary shared(orvel::hostFrameworksFolder() / kLibraryName);
    return shared;
}

// Opened from the given place only: never a search path, never the environment.
SpeculaLibrary::SpeculaLibrary(const std::filesystem::path& library) {
    std::error_code error;
    // dlopen would search the library path for a bare name, hence the absolute path. An absent
    // file is an ordinary case and returns without a log line; the error code keeps exists from
    // throwing.
    if (!library.is_absolute() || !std::filesystem::exists(library, error)) return;
    // RTLD_NOW makes unresolved symbols fail here instead of in a later call; RTLD_LOCAL keeps
    // Specula's symbols from resolving references of libraries loaded afterwards.
    handle_ = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        orvel::logFormatted(orvel::LogLevel::Warning, "Q7R3RuleEngine: failed to open Specula: %s",
                            ::dlerror());
        return;
    }
    // Each pointer may be null by itself, so IsLoaded can be true while one of the calls still
    // answers 0.
    readProductInfo_ = reinterpret_cast<decltype(readProductInfo_)>(::dlsym(handle_, "ReadProductInfo"));
    chkLanguage_ = reinterpret_cast<decltype(chkLanguage_)>(::dlsym(handle_, "ChkLanguageProductEx"));
    chkVersion_ = reinterpret_cast<decltype(chkVersion_)>(::dlsym(handle_, "ChkVersionProductEx"));
}

SpeculaLibrary::~SpeculaLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

bool SpeculaLibrary::IsLoaded() const { return handle_ != nullptr; }

unsigned char SpeculaLibrary::ReadProductInfo(const char* productName, const char* sameName,
                                              product_info* record) {
    return readProductInfo_ ? readProductInfo_(productName, sameName, record) : 0;
}

unsigned char SpeculaLibrary::ChkLanguageProductEx(product_info* query, void* unused, product_info* found,
                                                   std::int32_t* status, char* message) {
    return chkLanguage_ ? chkLanguage_(query, unused, found, status, message) : 0;
}

unsigned char SpeculaLibrary::ChkVersionProductEx(product_info* query, const char* targetVersion,
                                                  int hasTarget, product_info* found, std::int32_t* status,
                                                  char* message) {
    return chkVersion_ ? chkVersion_(query, targetVersion, hasTarget, found, status, message) : 0;
}

}  // namespace Q7R3RuleLibrary
