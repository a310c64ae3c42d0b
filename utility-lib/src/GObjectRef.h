// Owning pointers for GLib objects and memory.
#pragma once

#include <glib-object.h>

#include <memory>

namespace borrin {

template <class T>
struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using GObjectRef = std::unique_ptr<T, GObjectUnref<T>>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

}  // namespace borrin
