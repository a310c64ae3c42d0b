/*
 * Finds a bundle's executable from its folder name, loads it with dlopen and resolves entries by
 * name.
 */
#include "Ptpipstorage/FNBundle.h"

#include <dlfcn.h>
#include <sys/stat.h>

FNBundle::~FNBundle()
{
    // The code stays loaded: the plug-in may have threads or callbacks left in it.
}

FNBundle* FNBundle::Open(const FNString& path)
{
    FNString folder(path);
    folder.TrimTrailing('/');
    struct stat info {};
    if (folder.IsEmpty() || ::stat(folder.Text(), &info) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
    FNString name = folder.Substring(folder.FindLast('/', 0) + 1);
    int32_t dot = name.FindLast('.', 0);
    // "/x/Foo.plugin/" gives "Foo". A dot at index 0 is no extension, so ".foo" stays whole
    // instead of becoming empty.
    if (dot > 0) name = name.Head(dot);
    FNString executable(folder);
    executable.Append("/Contents/MacOS/");
    executable.Append(name);
    void* handle = ::dlopen(executable.Text(), RTLD_NOW | RTLD_LOCAL);
    return handle ? new FNBundle(handle) : nullptr;
}

void* FNBundle::Lookup(const char* name) const
{
    return ::dlsym(m_handle, name);
}
