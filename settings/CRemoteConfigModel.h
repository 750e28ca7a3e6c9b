#pragma once
// The remote-configuration pop-up of a video manager: a top-most window
// that hosts the configuration library's window for the device of the
// video window whose menu asked for it. It keeps its own copy of that
// device's record, so a video window that switches devices meanwhile does
// not change what it closes. Esc and the close box hide it (the hosted
// window is closed), destruction closes everything.
#include <QDialog>
#include <QSize>

#include "core/Records.h"
#include "sys/WinTypes.h"

class CRemoteConfigModel : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 367, kHaldenWidth = 900, kHaldenHeight = 611 };

  // initSize: the client size of the configuration manager's remote page.
  CRemoteConfigModel(QWidget* parent, const QSize& initSize);
  ~CRemoteConfigModel() override;

  BOOL OnInitDialog();
  void ShowConfig(const DevInfo& dev);
  void OnCancel();
  QRect ScreenRect() const;
  // Esc and the close box.
  void reject() override { OnCancel(); }

  kavo::SecretBox<DevInfo> m_DevInfoBox;  // the copy holds the password: out of core dumps
  DevInfo& m_DevInfo = *m_DevInfoBox;     // the device shown, the pop-up's own copy
  int m_hCfgHandle = 0;                   // the KavoRemoteConfig window; above 0 counts as open
  QSize m_rcInit;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CloseKavoConfig();
  void Centre();
};
