// The imaging framework's error chain interface.
#pragma once

#include <Pelta/PeltaExport.h>

// An error chain of the imaging framework: entries run from the oldest (the root cause)
// to the newest (the outermost caller that passed the failure on). Chains come from a
// process-wide pool and go back to it through Release; nobody deletes one.
//
// The order of the eight virtual operations is part of the library's binary interface.
class PELTA_EXPORT IPeltaError {
public:
    virtual void Release() = 0;
    virtual IPeltaError* GetPrevious() = 0;
    // Writes "file:line" or "%08X:line" (module number) of the entry; a null buffer asks
    // for the size needed; a shorter buffer gets nothing and -1.
    virtual int GetLocation(char* buffer, int length) = 0;
    virtual int GetKind() = 0;
    virtual const char* GetText() = 0;
    virtual int GetCode() = 0;
    virtual const char* GetRootText() = 0;
    virtual int GetRootCode() = 0;

    // Each returns the chain the caller now holds (or null) and stores it through `slot`
    // when `slot` is not null. `file` texts are referenced, not copied: pass texts that
    // live as long as the program.
    static IPeltaError* AppendErrorCode(IPeltaError** slot, const char* file, int line, int kind, int code);
    static IPeltaError* AppendErrorCode(IPeltaError** slot, unsigned int module, int line, int kind,
                                        int code);
    static IPeltaError* AppendErrorString(IPeltaError** slot, const char* file, int line, const char* text);
    static IPeltaError* AppendErrorString(IPeltaError** slot, unsigned int module, int line,
                                          const char* text);
    static IPeltaError* AppendNote(IPeltaError** slot, const char* text);
    static IPeltaError* DoAppendErrorWithTrace(IPeltaError** slot, const char* file, unsigned int module,
                                               int line, IPeltaError* cause);
    static IPeltaError* AppendErrorWithTrace(IPeltaError** slot, unsigned int module, int line,
                                             IPeltaError* cause);

    // Kinds of an entry's code.
    static constexpr int kKindLibrary = 0;
    static constexpr int kKindSystem = 1;

protected:
    ~IPeltaError() = default;
};
