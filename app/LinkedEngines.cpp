/*
 * Adds one probe per linked engine to the shared component table, keyed by library file name. A
 * probe runs only when the table's user calls it, not at registration.
 */
#include "app/LinkedEngines.h"

#include <memory>

#include "core/ComponentLoader.h"
#include "sdk/corda/CCordaCtrl.h"
#include "sdk/findra/FindraCtrl.h"
#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sdk/rewo/CRewoPlayer.h"

namespace {
template <class Engine>
IComponentLoader::RegisterEntry Probe() {
  // The temporary owner dies at the end of the return expression, so the engine exists only during
  // the probe.
  return []() -> long { return std::make_unique<Engine>() ? 0 : -1; };
}
}  // namespace

void RegisterLinkedEngines() {
  CLinkedComponents& linked = CLinkedComponents::Instance();
  linked.Add("Mirtel.dll", Probe<CMirtelCtrl>());
  linked.Add("Pulvex.dll", Probe<kavo::CPulvexCtrl>());
  linked.Add("Corda.dll", Probe<CCordaCtrl>());
  linked.Add("Findra.dll", Probe<CFindraCtrl>());
  linked.Add("Rewo.dll", Probe<kavo::CRewoPlayer>());
  linked.Add("Flowen.dll", Probe<kavo::CFlowenCtrl>());
}
