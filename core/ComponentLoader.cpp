/*
 * Keeps a map from library name to creation probe and hands out the current loader: the linked
 * map, unless another one was set.
 */
#include "core/ComponentLoader.h"

namespace {
IComponentLoader* g_loader = nullptr;
}

CLinkedComponents& CLinkedComponents::Instance() {
  static CLinkedComponents components;
  return components;
}

void CLinkedComponents::Add(const std::string& library, RegisterEntry canCreate) {
  m_components[library] = std::move(canCreate);
}

void CLinkedComponents::Clear() { m_components.clear(); }

// Nothing is opened here: being in the map counts as loaded, even with an empty probe.
bool CLinkedComponents::Load(const std::string& library) { return m_components.count(library) != 0; }

IComponentLoader::RegisterEntry CLinkedComponents::FindRegisterEntry(const std::string& library) {
  auto it = m_components.find(library);
  return it == m_components.end() ? RegisterEntry() : it->second;
}

void CLinkedComponents::Unload(const std::string&) {}

void SetComponentLoader(IComponentLoader* loader) { g_loader = loader; }

IComponentLoader& GetComponentLoader() { return g_loader ? *g_loader : CLinkedComponents::Instance(); }
