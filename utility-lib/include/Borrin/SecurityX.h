// Running programs as root: for a user through polkit's pkexec (its dialog, or pkttyagent on a
// terminal, asks), for root directly; always with pkexec's clean environment, never the caller's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <orvel/value.h>

#include "Borrin/CFBundle.h"
#include "Borrin/CFString.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

inline constexpr OSStatus errAuthorizationSuccess = 0;
// A failure the library finds itself: a missing or empty argument, a path that cannot be had.
inline constexpr OSStatus errSecurityXFailure = -60000;
// pkexec's own answers: not authorized (127) and the dialog dismissed (126).
inline constexpr OSStatus errAuthorizationDenied = -60005;
inline constexpr OSStatus errAuthorizationCanceled = -60006;

inline constexpr std::uint32_t kAuthorizationFlagDefaults = 0;
inline constexpr std::uint32_t kAuthorizationFlagDestroyRights = 0x8;

// A handle only: polkit keeps what it granted (auth_admin_keep in each program's action) and
// freeing the handle revokes nothing.
struct AuthorizationOpaqueRef;
using AuthorizationRef = AuthorizationOpaqueRef*;

AuthorizationRef AuthorizationCreateDefault();
OSStatus AuthorizationFree(AuthorizationRef reference, std::uint32_t flags);

// Starts vector[0] (the file the kernel finds at that path) with the rest as its arguments and
// returns once it runs, or once polkit has refused (errAuthorizationDenied, errAuthorizationCanceled:
// nothing runs then); the library reaps it. A non-null `communicationPipe` receives a stream on the
// program's standard input and output (a socket pair), which the caller closes; it stays untouched
// on failure.
OSStatus AuthorizationExecute(AuthorizationRef reference, std::int32_t count, const char* const* vector,
                              std::FILE** communicationPipe);
// The same without a pipe, waiting for the program's end: its exit status in `exitStatus` (pkexec's
// own on a refusal), and pkexec's refusals as errAuthorizationDenied and errAuthorizationCanceled.
OSStatus AuthorizationExecuteAndWait(AuthorizationRef reference, std::int32_t count,
                                     const char* const* vector, std::int32_t* exitStatus);
// There is no launcher for other binaries here: the flag is ignored and programs run directly.
OSStatus FSAuthorizationExecute(const FSRef* file, AuthorizationRef reference, std::FILE** communicationPipe,
                                bool asCFM);
// An application bundle runs its executable.
OSStatus FSAuthorizationLaunch(const FSRef* file, AuthorizationRef reference, std::FILE** communicationPipe);
OSStatus FSLaunchWithAuthorization(const FSRef* file, std::FILE** communicationPipe);
OSStatus FSExecuteWithAuthorization(const FSRef* file, std::FILE** communicationPipe, bool asCFM);

namespace XStringSecurity {
OSStatus launchWithAuthorization(const std::string& path, std::FILE** communicationPipe,
                                 AuthorizationRef reference);
OSStatus executeWithAuthorizationAsCFM(const std::string& path, std::FILE** communicationPipe,
                                       AuthorizationRef reference, bool asCFM);
OSStatus launchWithAuthorization(const std::string& path, std::FILE** communicationPipe);
OSStatus executeWithAuthorizationAsCFM(const std::string& path, std::FILE** communicationPipe, bool asCFM);
}  // namespace XStringSecurity

namespace XArraySecurity {
// The array is the argument vector, element 0 the program; it must hold strings only.
OSStatus executeAsAuthorizationArguments(const orvel::Value::Array* vector, std::FILE** communicationPipe,
                                         AuthorizationRef reference);
OSStatus executeAsAuthorizationArguments(const orvel::Value::Array* vector, std::FILE** communicationPipe);
}  // namespace XArraySecurity

// The process's one shared reference, made on first request; meant for one thread at a time.
class SecurityAuthorization {
public:
    static SecurityAuthorization& sharedObject();
    // Made by AuthorizationCreateDefault when none is held (null when that fails).
    AuthorizationRef authorizationRef();
    // Frees the held reference; the given one now belongs to this object.
    void setAuthorizationRef(AuthorizationRef reference);
    ~SecurityAuthorization();

private:
    SecurityAuthorization() = default;
    AuthorizationRef authorizationRef_ = nullptr;
};

}  // namespace borrin

#pragma GCC visibility pop
