#pragma once
// A shared library opened at run time from the program folder: plug-ins and
// the configuration libraries are found by their C entry points. Only an
// absolute path is opened, so the library search path (and the current
// folder) can never supply a different file. A library stays open until its
// object goes; symbols are valid while it is open.
#include <string>

namespace kavo {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Opens `path` (closing what was open). False, with the reason in
  // Error(), when the path is not absolute or the library cannot be loaded.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return m_handle != nullptr; }
  const std::string& Path() const { return m_path; }
  const std::string& Error() const { return m_error; }

  // The address of an exported symbol, or null (the reason in Error()).
  void* Symbol(const char* name);
  template <typename Fn>
  Fn Function(const char* name) {
    return reinterpret_cast<Fn>(Symbol(name));
  }

 private:
  void* m_handle = nullptr;
  std::string m_path;
  std::string m_error;
};

}  // namespace kavo
