// Shared libraries through the dynamic loader.
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace host {

// Tries the names in order with dlopen and returns the first handle, which SharedLibrarySymbol
// then searches.
void* LoadSharedLibrary(std::initializer_list<const char*> names, std::string& error) {
  error.clear();
  for (const char* name : names) {
    if (void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
      error.clear();
      return lib;
    }
    // Reading dlerror also clears it, so the one result is kept and tested for null.
    const char* e = dlerror();
    error = e ? e : "";
  }
  return nullptr;
}

void* SharedLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace host
