/*
 * Loads the three configuration libraries and keeps their entry points in one process-wide table.
 * The first use of Libraries() opens them, unless LoadLibrariesFrom has already run with another
 * folder. A failed library leaves null pointers, which the Complete() checks and the Call wrappers
 * test before use. Nothing here is locked, so all use belongs on one thread.
 */
#include "settings/RemoteConfigLibs.h"

#include <memory>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "sys/SharedLibrary.h"

namespace remotecfg {

// One missing entry is enough to make the whole library count as incomplete.
bool HaldenApi::Complete() const {
  return LoadLanguage && ConfigInitKavo && ShowConfigByKavo && MoveWindow && CloseDlgByKavo && PreTranslateMessage;
}
bool TessarApi::Complete() const { return LoadLanguage && ShowConfigByKavo && HideConfigByKavo; }
bool KavoCfgApi::Complete() const { return Init && ShowModelessDlg && UnInit; }

namespace {

// The library objects and the pointers taken from them live together, since a pointer is good only
// while its library stays open.
struct LoadedLibraries {
  kavo::SharedLibrary halden, tessar, kavo;
  ConfigLibraries api;
  bool loaded = false;
};

// Never destroyed: a configuration library is not unloaded at exit, while
// windows or objects it made may still be torn down.
LoadedLibraries& State() {
  static LoadedLibraries* state = new LoadedLibraries;
  return *state;
}

template <typename Fn>
void Resolve(kavo::SharedLibrary& lib, const char* name, Fn& fn) {
  // The function type follows from the field passed in. A closed library sets the field to null.
  fn = lib.IsOpen() ? lib.Function<Fn>(name) : nullptr;
  // Silent for a library that did not open, as OpenOne has already logged that.
  if (lib.IsOpen() && !fn) WriteLog(3, "RemoteConfig: %s lacks %s.", lib.Path().c_str(), name);
}

bool OpenOne(kavo::SharedLibrary& lib, const std::string& path) {
  if (lib.Open(path)) return true;
  WriteLog(3, "RemoteConfig: cannot load %s (%s).", path.c_str(), lib.Error().c_str());
  return false;
}

}  // namespace

void LoadLibrariesFrom(const std::string& folder, const char* haldenFile) {
  LoadedLibraries& s = State();
  // The old pointers are dropped before the libraries are reopened, as they belong to the previous
  // files.
  s.api = ConfigLibraries{};
  // The result is ignored on purpose: one missing library must not keep the others from loading.
  OpenOne(s.halden, folder + haldenFile);
  OpenOne(s.tessar, folder + kTessarLibrary);
  OpenOne(s.kavo, folder + kKavoCfgLibrary);
  HaldenApi& h = s.api.halden;
  Resolve(s.halden, "Halden_LoadLanguage", h.LoadLanguage);
  Resolve(s.halden, "Halden_ConfigInitKavo", h.ConfigInitKavo);
  Resolve(s.halden, "Halden_ShowConfigByKavo", h.ShowConfigByKavo);
  Resolve(s.halden, "Halden_MoveWindow", h.MoveWindow);
  Resolve(s.halden, "Halden_CloseDlgByKavo", h.CloseDlgByKavo);
  Resolve(s.halden, "DllPreTranslateMessage", h.PreTranslateMessage);
  TessarApi& t = s.api.tessar;
  Resolve(s.tessar, "Tessar_LoadLanguage", t.LoadLanguage);
  Resolve(s.tessar, "Tessar_ShowConfigByKavo", t.ShowConfigByKavo);
  Resolve(s.tessar, "Tessar_HideConfigByKavo", t.HideConfigByKavo);
  KavoCfgApi& k = s.api.kavo;
  Resolve(s.kavo, "CFG_KAVO_Init", k.Init);
  Resolve(s.kavo, "CFG_KAVO_ShowModelessDlg", k.ShowModelessDlg);
  Resolve(s.kavo, "CFG_KAVO_UnInit", k.UnInit);
  // Set even after failures, so a missing library is not tried and logged again at each use.
  s.loaded = true;
}

// The libraries are program files: they sit beside the executable even when
// KAVO_HOME moves the data folder elsewhere.
std::string ProgramFolder() { return GetProgramPath(); }

const ConfigLibraries& Libraries() {
  if (!State().loaded) LoadLibrariesFrom(ProgramFolder());
  // The reference stays valid across a reload, but the pointers behind it change, so copies of
  // them should not be kept.
  return State().api;
}

int CallHaldenClose() {
  const auto fn = Libraries().halden.CloseDlgByKavo;
  return fn ? fn() : 0;
}

int CallHaldenMove(int narrow) {
  const auto fn = Libraries().halden.MoveWindow;
  return fn ? fn(narrow) : 0;
}

int CallTessarHide() {
  const auto fn = Libraries().tessar.HideConfigByKavo;
  return fn ? fn() : 0;
}

int CallKavoCfgHideAndRelease(int handle) {
  const KavoCfgApi& k = Libraries().kavo;
  // The window is hidden while its handle is still valid; UnInit then releases it. Each entry is
  // tested separately, so a missing one does not block the other.
  if (k.ShowModelessDlg) k.ShowModelessDlg(handle, kNoRect);
  return k.UnInit ? k.UnInit(handle) : 0;
}

bool CallDllPreTranslate(QObject* receiver, QEvent* event) {
  const auto fn = Libraries().halden.PreTranslateMessage;
  // With no entry the answer is false, meaning the event was not consumed.
  return fn && fn(receiver, event) != 0;
}

}  // namespace remotecfg
