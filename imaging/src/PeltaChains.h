#pragma once

#include <Pelta/IPeltaError.h>

#include <source_location>

namespace pelta {

// Module numbers of the library's entries, by the part of the library that writes them.
constexpr unsigned int kImageModule = 2;
constexpr unsigned int kManagerModule = 3;
constexpr unsigned int kTileModule = 4;
constexpr unsigned int kSourceModule = 8;
constexpr unsigned int kConnectionsModule = 11;

inline int LineOf(const std::source_location& where) { return static_cast<int>(where.line()); }

// Appends a code of the library (kind 0) to *result; returns the chain.
inline IPeltaError* AppendCode(IPeltaError** result, unsigned int module, int code,
                               std::source_location where = std::source_location::current()) {
    return IPeltaError::AppendErrorCode(result, module, LineOf(where), IPeltaError::kKindLibrary, code);
}

// Appends a system error number (kind 1) to *result; returns the chain.
inline IPeltaError* AppendSystemError(IPeltaError** result, unsigned int module, int error,
                                      std::source_location where = std::source_location::current()) {
    return IPeltaError::AppendErrorCode(result, module, LineOf(where), IPeltaError::kKindSystem, error);
}

// Takes a callee's failure on into *result with a trace entry; nothing for success.
inline IPeltaError* AppendTrace(IPeltaError** result, unsigned int module, IPeltaError* cause,
                                std::source_location where = std::source_location::current()) {
    if (!cause) return *result;
    return IPeltaError::AppendErrorWithTrace(result, module, LineOf(where), cause);
}

// A new chain with one code entry.
inline IPeltaError* Failure(unsigned int module, int code,
                            std::source_location where = std::source_location::current()) {
    IPeltaError* result = nullptr;
    return AppendCode(&result, module, code, where);
}

// A callee's failure with this caller's trace entry; null for success.
inline IPeltaError* Traced(unsigned int module, IPeltaError* cause,
                           std::source_location where = std::source_location::current()) {
    IPeltaError* result = nullptr;
    return AppendTrace(&result, module, cause, where);
}

// Drops a chain that nobody is told of.
inline void Drop(IPeltaError* chain) {
    if (chain) chain->Release();
}

}  // namespace pelta
