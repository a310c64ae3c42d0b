// The earlier edition's logger: each message names its function and line itself, is written to
// the system log at one process-wide priority, and passes a preprocess hook that may swallow it.
#pragma once

#include <cstdarg>
#include <cstdint>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin::edition1 {

// False swallows the message.
using LogPreprocess = bool (*)(const char* function, std::uint64_t line, const char* text);

// The priority starts at LOG_ERR, without facility bits (the system log's default facility).
// Priority and hook are meant to be set once, before logging starts.
std::int32_t LogGetPriority();
void LogSetPriority(std::int32_t priority);
void SetLogPreprocess(LogPreprocess preprocess);

void LogCore(const char* function, std::uint64_t line, const char* format, ...);
void LogCorev(const char* function, std::uint64_t line, const char* format, va_list arguments);
// Written as "<function>:<line>: <text>"; "<unknown function>" and "<NULL>" stand in for null.
void LogString(const char* function, std::uint64_t line, const char* text);
void LogMainArguments(std::int32_t count, const char* const* vector);
// Formatting with %@ (a `const orvel::Value*`); malloc'd, null for a null format.
char* StringAllocWithFormatAndArguments(const char* format, va_list arguments);

}  // namespace borrin::edition1

#pragma GCC visibility pop
