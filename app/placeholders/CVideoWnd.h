#pragma once
// Placeholder: one video window of a video manager, with the state the main
// window reads and a player surface two levels below the window (drops land
// there).
#include <QWidget>

#include <string>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CVideoWnd : public QWidget {
 public:
  CVideoWnd(QWidget* parent, int index) : QWidget(parent), m_nIndex(index) {
    setObjectName("CVideoWnd");
    auto* frame = new QWidget(this);
    m_pSurface = new QWidget(frame);
  }
  void DrawFocusBorder(BOOL bSelected) {
    m_bFocus = bSelected;
    placeholder::Record(placeholder::Call("CVideoWnd::DrawFocusBorder", m_nIndex, bSelected));
  }
  void OpenSound() {
    m_bSound = !m_bSound;
    placeholder::Record(placeholder::Call("CVideoWnd::OpenSound", m_nIndex));
  }
  // Test hooks: what the window shows.
  void ShowDevice(const std::string& name, const std::string& id) {
    m_bWatching = 1;
    m_strDevName = name;
    m_strDevId = id;
  }
  void Clear() {
    m_bWatching = 0;
    m_strDevName.clear();
    m_strDevId.clear();
  }

  int m_nIndex;
  int m_bWatching = 0;  // shows a device
  std::string m_strDevName, m_strDevId;
  int m_bVssWatching = 0;  // shows a platform stream
  std::string m_strVssName, m_strVssMac;
  int m_bSpeak = 0, m_bSpeakRequested = 0, m_bSound = 0;
  BOOL m_bFocus = FALSE;
  QWidget* m_pSurface;  // the player surface, grandchild of the window
};
