// Writing error chains with the module number of each part of the library.
#pragma once

#include <Pelta/IPeltaError.h>

namespace pelta {

// Module numbers of the library's entries, by the part of the library that writes them.
// The destination tile fetch of a Copy step traces without a module of its own.
constexpr unsigned int kUnnamedModule = 0;
constexpr unsigned int kImageModule = 2;
constexpr unsigned int kManagerModule = 3;
constexpr unsigned int kTileModule = 4;
constexpr unsigned int kFilterModule = 5;
constexpr unsigned int kSourceModule = 8;
constexpr unsigned int kTerminusModule = 9;
constexpr unsigned int kConnectionsModule = 11;

// Each entry carries the line of the call that wrote it (the default argument is evaluated
// where the function is called).
// Appends a code of the library (kind 0) to *result; returns the chain.
inline IPeltaError* AppendCode(IPeltaError** result, unsigned int module, int code,
                               int line = __builtin_LINE()) {
    return IPeltaError::AppendErrorCode(result, module, line, IPeltaError::kKindLibrary, code);
}

// Appends a system error number (kind 1) to *result; returns the chain.
inline IPeltaError* AppendSystemError(IPeltaError** result, unsigned int module, int error,
                                      int line = __builtin_LINE()) {
    return IPeltaError::AppendErrorCode(result, module, line, IPeltaError::kKindSystem, error);
}

// Takes a callee's failure on into *result with a trace entry; nothing for success.
inline IPeltaError* AppendTrace(IPeltaError** result, unsigned int module, IPeltaError* cause,
                                int line = __builtin_LINE()) {
    if (!cause) return *result;
    return IPeltaError::AppendErrorWithTrace(result, module, line, cause);
}

// A new chain with one code entry.
inline IPeltaError* Failure(unsigned int module, int code, int line = __builtin_LINE()) {
    IPeltaError* result = nullptr;
    return AppendCode(&result, module, code, line);
}

// A callee's failure with this caller's trace entry; null for success.
inline IPeltaError* Traced(unsigned int module, IPeltaError* cause, int line = __builtin_LINE()) {
    IPeltaError* result = nullptr;
    return AppendTrace(&result, module, cause, line);
}

// Drops a chain that nobody is told of.
inline void Drop(IPeltaError* chain) {
    if (chain) chain->Release();
}

}  // namespace pelta
