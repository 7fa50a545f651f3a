/*
 * Loads a shared library at construction and looks up functions in it, recording failures as text
 * instead of throwing.
 */
#include "platform/system_library.h"

#include <dlfcn.h>

namespace norvane::platform {

SystemLibrary::SystemLibrary(const char* file) : file_(file) {
  module_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) {
    const char* why = dlerror();
    loadError_ = why ? why : "not found";
  }
}

SystemLibrary::AnyFunction SystemLibrary::lookup(const char* name) {
  void* p = module_ ? dlsym(module_, name) : nullptr;
  // The first failed lookup sets the message; later ones still return null but leave it alone.
  if (!p && missing_.empty())
    missing_ = module_ ? file_ + " has no function " + name
                       : std::string(name) + " is missing: " + file_ + " cannot be loaded (" + loadError_ + ")";
  return reinterpret_cast<AnyFunction>(p);
}

}  // namespace norvane::platform
