#pragma once
// The program's outside components (device control, RTSP pull client, AVI
// recorder, LAN search, playback, stream player) are linked in rather than
// loaded as libraries. Their "registration" at start checks that each one
// can be created; the steps keep the shape of loading a library, finding
// its register entry and calling it, so each failure is told apart.
#include <functional>
#include <map>
#include <string>

class IComponentLoader {
 public:
  // The register entry: 0 or more on success, negative on failure.
  using RegisterEntry = std::function<long()>;

  virtual ~IComponentLoader() = default;
  // False when the component library is not there.
  virtual bool Load(const std::string& library) = 0;
  // Null when the component has no register entry.
  virtual RegisterEntry FindRegisterEntry(const std::string& library) = 0;
  virtual void Unload(const std::string& library) = 0;
};

// The components linked into this program. The application adds each one
// with a probe that creates (and releases) one instance.
class CLinkedComponents : public IComponentLoader {
 public:
  static CLinkedComponents& Instance();
  void Add(const std::string& library, RegisterEntry canCreate);
  void Clear();

  bool Load(const std::string& library) override;
  RegisterEntry FindRegisterEntry(const std::string& library) override;
  void Unload(const std::string& library) override;

 private:
  std::map<std::string, RegisterEntry> m_components;
};

// The loader RegisterActiveXCtrls uses; tests put a fake in. Null restores
// the linked components.
void SetComponentLoader(IComponentLoader* loader);
IComponentLoader& GetComponentLoader();
