#pragma once
// The "remote configuration" sub-page of the configuration manager: a
// device clicked in the tree while the page is shown gets its own
// configuration window, drawn by one of the configuration libraries, placed
// over the page. At most one such window is open; every page switch closes it.
#include <QString>
#include <QWidget>

#include "core/Records.h"
#include "sys/WinTypes.h"

class CDlgRemoteConfig : public QWidget {
 public:
  enum { IDD = 340 };

  explicit CDlgRemoteConfig(QWidget* parent);
  ~CDlgRemoteConfig() override;

  // Gives both libraries the interface language (once, from the constructor).
  BOOL OnInitDialog();
  void ShowConfig(DevInfo* dev);
  void CloseConfig();
  // The page in screen coordinates, where the library windows go.
  QRect ScreenRect() const;

  int m_hCfgHandle = -1;  // the open KavoRemoteConfig window, -1 none
  int m_bLibUIOpen = 0;   // a Tessar or HaldenConfig window is open

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void CloseKavoConfig();
  void CloseLibraries();
  void ShowHalden(const DevInfo& dev, const QRect& rc);
  void ShowTessar(const DevInfo& dev);
  void ShowKavoConfig(const DevInfo& dev, const QRect& rc);
  void FollowPage();

  QString m_strBack;  // string 1095, loaded once
  QRect m_rcShown;    // where the KavoRemoteConfig window was placed last
};
