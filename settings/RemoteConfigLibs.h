#pragma once
// The three configuration libraries, opened at run time from the program
// folder by their C entry points: HaldenConfig (libHaldenConfig.so), Tessar
// (libTessar.so) and KavoRemoteConfig (libKavoRemoteConfig.so). A library
// or an entry that is missing leaves its pointer null; the hosts then log
// and tell the operator instead of calling it.
//
// The entry points, with C linkage (parents are widgets, rectangles are
// CfgRect values in screen coordinates):
//   int  Halden_LoadLanguage(int code);
//   long Halden_ConfigInitKavo(const char* address, int port, const char* user, const char* password);
//   int  Halden_ShowConfigByKavo(long handle, QWidget* parent, CfgRect rect);
//   int  Halden_MoveWindow(int narrow);
//   int  Halden_CloseDlgByKavo(void);
//   int  DllPreTranslateMessage(QObject* receiver, QEvent* event);
//   int  Tessar_LoadLanguage(int code);
//   int  Tessar_ShowConfigByKavo(const char* user, const char* address, int port, QWidget* parent);
//   int  Tessar_HideConfigByKavo(void);
//   int  CFG_KAVO_Init(const char* address, int port, const char* user, const char* password,
//                      const char* language, QWidget* parent);
//   int  CFG_KAVO_ShowModelessDlg(int handle, CfgRect rect);   (an all-zero rect hides)
//   int  CFG_KAVO_UnInit(int handle);
#include <QRect>

#include <string>

class QEvent;
class QObject;
class QWidget;

namespace remotecfg {

extern "C" {
// A rectangle passed by value as the original platform's: four 32-bit
// values, right and bottom exclusive (width = right - left).
struct CfgRect {
  int left, top, right, bottom;
};

using HaldenLoadLanguageFn = int (*)(int);
using HaldenConfigInitFn = long (*)(const char*, int, const char*, const char*);
using HaldenShowConfigFn = int (*)(long, QWidget*, CfgRect);
using HaldenMoveWindowFn = int (*)(int);
using HaldenCloseDlgFn = int (*)();
using DllPreTranslateFn = int (*)(QObject*, QEvent*);
using TessarLoadLanguageFn = int (*)(int);
using TessarShowConfigFn = int (*)(const char*, const char*, int, QWidget*);
using TessarHideConfigFn = int (*)();
using KavoCfgInitFn = int (*)(const char*, int, const char*, const char*, const char*, QWidget*);
using KavoCfgShowFn = int (*)(int, CfgRect);
using KavoCfgUnInitFn = int (*)(int);
}

inline CfgRect ToCfgRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
constexpr CfgRect kNoRect{0, 0, 0, 0};

constexpr char kHaldenLibrary[] = "libHaldenConfig.so";
constexpr char kTessarLibrary[] = "libTessar.so";
constexpr char kKavoCfgLibrary[] = "libKavoRemoteConfig.so";

struct HaldenApi {
  HaldenLoadLanguageFn LoadLanguage = nullptr;
  HaldenConfigInitFn ConfigInitKavo = nullptr;
  HaldenShowConfigFn ShowConfigByKavo = nullptr;
  HaldenMoveWindowFn MoveWindow = nullptr;
  HaldenCloseDlgFn CloseDlgByKavo = nullptr;
  DllPreTranslateFn PreTranslateMessage = nullptr;
  bool Complete() const;
};

struct TessarApi {
  TessarLoadLanguageFn LoadLanguage = nullptr;
  TessarShowConfigFn ShowConfigByKavo = nullptr;
  TessarHideConfigFn HideConfigByKavo = nullptr;
  bool Complete() const;
};

struct KavoCfgApi {
  KavoCfgInitFn Init = nullptr;
  KavoCfgShowFn ShowModelessDlg = nullptr;
  KavoCfgUnInitFn UnInit = nullptr;
  bool Complete() const;
};

struct ConfigLibraries {
  HaldenApi halden;
  TessarApi tessar;
  KavoCfgApi kavo;
};

// The libraries of the process, opened on first use from the executable's
// folder (ProgramFolder). UI thread only.
const ConfigLibraries& Libraries();
std::string ProgramFolder();
// Opens the libraries from `folder` (ending in '/') instead, closing those
// open; each missing library or entry is logged once here. A test may name
// a stand-in file for HaldenConfig.
void LoadLibrariesFrom(const std::string& folder, const char* haldenFile = kHaldenLibrary);

// Safe calls: each does nothing (and returns 0) when its entry is missing.
int CallHaldenClose();
int CallHaldenMove(int narrow);
int CallTessarHide();
int CallKavoCfgHideAndRelease(int handle);
// True when HaldenConfig consumed the event.
bool CallDllPreTranslate(QObject* receiver, QEvent* event);

}  // namespace remotecfg
