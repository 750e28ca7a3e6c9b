#pragma once
// The record search page's nine playback windows: they are created in the
// page's playback area, laid out by split count, take new playbacks by the
// free-window rules, play timeline rows from a second of the day (going on
// to the next file of the day at a file's end and moving the row's progress
// mark), update the list's status column, draw the selection frame and
// switch the page to full screen and back.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <array>
#include <functional>
#include <string>

#include "playback/CPlayBackAtl.h"
#include "playback/IPlaybackWindows.h"

class CSearchRecDlg;
class QWidget;

class CPlayBackWindows : public QObject, public IPlaybackWindows {
 public:
  using PlayerFactory = std::function<CPlayBackAtl*(QWidget* parent)>;

  // The page whose state the windows share; factory null = the real player.
  explicit CPlayBackWindows(CSearchRecDlg* page, PlayerFactory factory = nullptr);
  ~CPlayBackWindows() override;

  // IPlaybackWindows
  void Attach(QWidget* area) override;
  void Layout(int splitCount) override;
  int PlayFile(int listRow, const std::string& path) override;
  int PlayTimeRow(int row, int second, const _PB_STATUS& status) override;
  int PlayStream(const std::string& name, const QString& video, const QString& audio, int totalSeconds) override;
  void InputStreamFrame(int window, int media, const unsigned char* data, long length,
                        const unsigned char* info16) override;
  void StopWindow(int window) override;
  int ChooseStreamWindow(bool timelineRow) override;
  kavo::IRewoCtrl* StreamPlayer(int window) override;
  bool IsPlaying(int window) const override;
  bool Exists(int window) const override;
  void SetFullDisp(int on) override;
  void SetSavePath(int languageFlag, const std::string& gbkFolder) override;
  void StopAll() override;
  bool SwitchFullScreen() override;
  void SetMouseMode(int mode) override;
  std::string WindowFile(int window) const override {
    return window >= 0 && window < kPlaybackWindows ? m_szWndFile[window] : std::string();
  }

  // Events of the windows (id = control id).
  void OnPlayerMouse(int id, int message, long x, long y);
  void OnPlayerNotify(int id, int type, const QString& text);
  void OnPlayerCtrlCmd(int id, int command, int value);

  void SelectPlayer(int window);
  void OnStatusTimer();

  CPlayBackAtl* Player(int window) const;
  const std::string& WndFile(int window) const { return m_szWndFile[window]; }
  bool IsFullScreen() const { return m_fullScreen; }
  bool IsCtrlFullScreen() const { return m_bCtrlFullScreen; }
  QRect FrameRect() const;  // the selection frame, in area coordinates; empty when none

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Frame;
  int ChooseRowWindow() const;
  bool IsPlayerUsedByRow(int window) const;
  bool HasFreePlayer() const;
  int OpenLocalRow(int row, int second);
  void ReleaseRow(int row);
  void EnterFullScreen();
  void LeaveFullScreen();

  CSearchRecDlg* m_page;
  PlayerFactory m_factory;
  QPointer<QWidget> m_area;
  Frame* m_frame = nullptr;
  std::array<CPlayBackAtl*, kPlaybackWindows> m_players{};
  std::array<QPointer<QWidget>, kPlaybackWindows> m_widgets{};
  std::array<std::string, kPlaybackWindows> m_szWndFile;
  QTimer m_statusTimer;  // the list's status column, once a second

  bool m_fullScreen = false;       // the page fills the screen
  bool m_bCtrlFullScreen = false;  // the one shown window's player fills it
  bool m_escPosted = false;
  QPointer<QWidget> m_savedParent;
  QRect m_savedGeometry, m_savedPageRect;
  Qt::WindowFlags m_savedFlags;
};
