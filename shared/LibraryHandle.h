// Owner of a library opened with dlopen: closes it on destruction. Used by the
// vidsonde console and the tests that load libvidsonde.so.
#pragma once

#include <dlfcn.h>

#include <memory>

struct LibraryCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// The address of `name` in the library as a function pointer of type Fn; null
// when the library lacks it.
template <class Fn>
Fn LibrarySymbol(const LibraryHandle& library, const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(library.get(), name));
}
