#pragma once
// HaldenConfig: the NVR configuration library that Kavo hosts. These six C
// entry points are all it exports; a host may link them or look them up by
// name with dlsym. Every call is made on the host's user-interface thread.
//
// Order of calls: Halden_LoadLanguage once; then per recorder
// Halden_ConfigInitKavo, Halden_ShowConfigByKavo, any number of
// Halden_MoveWindow, and Halden_CloseDlgByKavo. A second init and show
// without close logs the old session out and reuses the one window.
class QEvent;
class QObject;
class QWidget;

#define HALDEN_API __attribute__((visibility("default")))

extern "C" {

// The language argument of Halden_LoadLanguage.
typedef enum HaldenLanguage_Code {
  HaldenLanguage_CN = 0,  // built-in Simplified Chinese
  HaldenLanguage_TW = 1,  // HaldenLANG_TW.txt beside the program
  HaldenLanguage_EN = 2,  // HaldenLANG_EN.txt beside the program
} HaldenLanguage_Code;

// A rectangle passed by value, laid out as the system rectangle of the
// original platform: four 32-bit values, right and bottom exclusive (width =
// right - left). A QRect has the same layout, but its right() and bottom()
// are one less, so a host builds this from x, y, x + width, y + height.
typedef struct HaldenRect {
  int left, top, right, bottom;
} HaldenRect;

// Chooses the texts: the built-in ones, or a language file. Always 1.
HALDEN_API int Halden_LoadLanguage(HaldenLanguage_Code code);
// Makes the container (once) and logs in to the recorder. The address is a
// host or "p2p://" and a cloud id with port 0. Returns the login handle
// (above 0), 0 when the login failed, or -1000 when there is no container.
HALDEN_API long Halden_ConfigInitKavo(const char* address, int port, const char* user, const char* password);
// Shows the container as a child of `parent` in `rect` (an empty rectangle:
// the window's own size), centred in the parent. 1, or 0 without a container
// or when the window cannot be made. The handle is not used.
HALDEN_API int Halden_ShowConfigByKavo(long handle, QWidget* parent, HaldenRect rect);
// Narrow (1, the host's normal size) or wide (0, maximised) page layout. Always 1.
HALDEN_API int Halden_MoveWindow(int bNarrow);
// Logs out and destroys the container: 1, or 0 when there is none.
HALDEN_API int Halden_CloseDlgByKavo(void);
// Offered every input event before the host handles it (the receiver and the
// event stand for the original platform's message). Non-zero when the
// library consumed it; the host then drops it.
HALDEN_API int DllPreTranslateMessage(QObject* receiver, QEvent* event);

// The entry points' types, for hosts that look them up by name.
typedef int (*Halden_LoadLanguage_t)(HaldenLanguage_Code);
typedef long (*Halden_ConfigInitKavo_t)(const char*, int, const char*, const char*);
typedef int (*Halden_ShowConfigByKavo_t)(long, QWidget*, HaldenRect);
typedef int (*Halden_MoveWindow_t)(int);
typedef int (*Halden_CloseDlgByKavo_t)(void);
typedef int (*DllPreTranslateMessage_t)(QObject*, QEvent*);

}  // extern "C"
