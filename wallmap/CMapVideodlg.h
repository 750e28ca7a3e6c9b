#pragma once
// The e-map page's pop-up video: one video window of the map kind showing
// the device whose icon was clicked. Each click replaces what it shows; the
// talk, sound, recording and stream of the device shown before are closed
// first, as on every page switch.
#include <QDialog>
#include <QRect>

#include "core/Records.h"

#include "live/CVideoWnd.h"

class CMapVideodlg : public QDialog {
 public:
  enum { IDD = 320 };
  static constexpr int kFaceSoundIdle = 176;
  static constexpr int kFaceTalkIdle = 177;

  explicit CMapVideodlg(QWidget* parent);
  ~CMapVideodlg() override;

  int ShowVideo(DevInfo* dev);
  void SetSpeakStatus(const char* devName, int value);
  void SwitchFullScreen();
  void CloseVideo();
  bool FullScreen() const { return m_bFullScreen; }

  CVideoWnd* m_pVideoWnd = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void StopShown();

  bool m_bFullScreen = false;
  QRect m_rcSaved;
};
