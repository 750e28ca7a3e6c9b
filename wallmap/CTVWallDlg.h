#pragma once
// The TV-wall grid view: the operator draws monitors over whole cells with
// the left button, picks a monitor up and drops it on another to swap them,
// deletes one with the right button, binds a decoder by dropping it from the
// device tree and sends a camera or the decoder's tour to it. The layout is
// kept in Config/TVWall.xml.
#include <QWidget>

#include <string>

#include "core/Records.h"
#include "wallmap/TvWallModel.h"

class CResMsgDlg;

class CTVWallDlg : public QWidget {
 public:
  enum { IDD = 235 };
  static constexpr int kFaceTourRunning = 238;
  static constexpr int kFaceTourIdle = 240;

  explicit CTVWallDlg(QWidget* parent);

  void OnDropDevice(const QPoint& screen, DevInfo* decoder);
  void OnDecodeStreaming(const QPoint& screen, DevInfo* camera);
  // 0 when a command went to the decoder, -1 otherwise.
  int OnPatrol();
  void EndDrawMonitor();
  int RemoveDecoder(const DevInfo* dev, int clear);
  void RemoveCamera(const char* devId);
  void SetScreenRect(int left, int top, int right, int bottom);
  void ResetGrid();
  bool SaveTVWallInfo();
  void LoadTVWallInfo();
  void UpdateMonitorRects();
  // The first device of that name (caller holds no pointer past the call).
  static DevInfo* FindDevByName(const std::string& name);

  TvWallModel& Model() { return m_model; }
  CResMsgDlg* MsgDlg() const { return m_pMsgDlg; }
  // The page's own toolbar and whether the page stands on an extended
  // monitor (set by the page): selecting and touring use that toolbar there.
  QWidget* m_pPageToolbar = nullptr;
  const int* m_pnMonitor = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void DrawFace(QPainter& p, const MonitorInfo& m, const WallBox& box) const;
  QWidget* PatrolToolbar() const;
  // Sends a command to a decoder that is online; false, with the reason
  // shown and logged under `caller`, when it did not go out.
  bool DecoderOnline(const DevInfo& decoder, const char* caller);
  bool SendToDecoder(const DevInfo& decoder, long code, const std::string& text, const char* caller);
  void ShowMsg(unsigned id);

  TvWallModel m_model;
  CResMsgDlg* m_pMsgDlg = nullptr;
  bool m_bInitialized = false;
  bool m_bMoving = false;
  int m_nPicked = -1;  // list position of the monitor picked up
  WallBox m_rcView;
};
