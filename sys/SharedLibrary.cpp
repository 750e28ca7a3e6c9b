/*
 * Wraps one dlopen handle: Open replaces the library held, Symbol looks names up in it, and the
 * destructor closes it.
 */
#include "sys/SharedLibrary.h"

#include <dlfcn.h>

namespace kavo {

SharedLibrary::~SharedLibrary() { Close(); }

bool SharedLibrary::Open(const std::string& path) {
  Close();
  m_path = path;
  m_error.clear();
  // dlopen searches the library path only for names without a slash.
  if (path.empty() || path[0] != '/') {
    m_error = "not an absolute path";
    return false;
  }
  // RTLD_NOW makes unresolved functions fail here rather than at a later call.
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* why = dlerror();
    m_error = why ? why : "cannot be loaded";
  }
  return m_handle != nullptr;
}

void SharedLibrary::Close() {
  if (m_handle) dlclose(m_handle);
  m_handle = nullptr;
}

void* SharedLibrary::Symbol(const char* name) {
  if (!m_handle) {
    m_error = "not open";
    return nullptr;
  }
  // Drops an older message, so the one read below belongs to this lookup.
  dlerror();
  void* sym = dlsym(m_handle, name);
  if (!sym) {
    const char* why = dlerror();
    m_error = std::string(name) + ": " + (why ? why : "not exported");
  }
  return sym;
}

}  // namespace kavo
