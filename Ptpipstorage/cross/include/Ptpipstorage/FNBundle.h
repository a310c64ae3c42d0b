// A code bundle loaded by path: <path>/Contents/MacOS/<name without extension>.
#pragma once

#include "Ptpipstorage/FNString.h"

class FNBundle {
public:
    ~FNBundle();
    FNBundle(const FNBundle&) = delete;
    FNBundle& operator=(const FNBundle&) = delete;

    // Null when the path names no loadable bundle.
    static FNBundle* Open(const FNString& path);
    // The named entry, or null.
    void* Lookup(const char* name) const;

private:
    explicit FNBundle(void* handle) : m_handle(handle) {}
    void* m_handle;
};
