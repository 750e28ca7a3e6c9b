/*
 * Lets the operator lay out monitors on a grid, bind decoders to them and send those decoders a
 * camera or a patrol. Mouse and drop input go to the wall model, which does the hit tests and
 * keeps cells, monitors and selection; this widget repaints and saves after a change. Commands
 * follow a fixed order: find the decoder by name, build the play list under the device lock, send
 * it, and only then change the monitor's status, the patrol button and the file.
 */
#include "wallmap/CTVWallDlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <mutex>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/PatrolInfo.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sys/StringTable.h"
#include "ui/CGdiManger.h"
#include "ui/CResMsgDlg.h"
#include "wallmap/IWallMapHost.h"
#include "wallmap/PlayList.h"
#include "wallmap/TvWallFile.h"

CTVWallDlg::CTVWallDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("CTVWallDlg");
  setMouseTracking(false);
  // The lookup passed along lets the loader ask whether a stored device name is still in the
  // device list.
  LoadTVWallInfo();
  m_pMsgDlg = new CResMsgDlg(this);
  m_bInitialized = true;
}

DevInfo* CTVWallDlg::FindDevByName(const std::string& name) {
  // Monitors without a decoder or camera carry an empty name, which must not match a list entry.
  if (name.empty()) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (DevInfo& d : g_lstDevInfo)
    if (name == d.DevName) return &d;
  return nullptr;
}

void CTVWallDlg::LoadTVWallInfo() {
  tvwall::Load(m_model, [](const std::string& name) { return FindDevByName(name) != nullptr; });
}

bool CTVWallDlg::SaveTVWallInfo() { return tvwall::Save(m_model); }

void CTVWallDlg::SetScreenRect(int left, int top, int right, int bottom) {
  m_rcView = {left, top, right, bottom};
  // The rectangle is remembered even this early, but no cells are built until the constructor has
  // finished.
  if (!m_bInitialized) return;
  m_model.BuildCells(right - left, bottom - top);
  // Hit tests use the stored corners: keep them on the cells just built.
  m_model.UpdateMonitorRects();
}

void CTVWallDlg::UpdateMonitorRects() { m_model.UpdateMonitorRects(); }

void CTVWallDlg::ResetGrid() {
  // Monitors refer to cells by index, so they go before the cells are rebuilt. With them goes
  // whatever patrol was shown, hence the idle button.
  m_model.ResetMonitors();
  m_model.BuildCells(width(), height());
  WallMapHost().SetButtonFace(nullptr, IWallMapHost::kPatrolButton, kFaceTourIdle);
  SaveTVWallInfo();
  update();
}

// The page's own toolbar counts only while the monitor number behind the pointer is not zero.
// Otherwise the result is null, the same value passed elsewhere in this class when no certain
// toolbar is meant.
QWidget* CTVWallDlg::PatrolToolbar() const { return m_pnMonitor && *m_pnMonitor ? m_pPageToolbar : nullptr; }

void CTVWallDlg::ShowMsg(unsigned id) { m_pMsgDlg->ShowMessage(LoadString(id)); }

namespace {
constexpr unsigned kDecoderOffline = 10100, kDecoderSendFailed = 10101;
}  // namespace

// Only a decoder that is online takes a command; one the channel did not
// send is said too. The monitor changes only for a command that went out.
bool CTVWallDlg::DecoderOnline(const DevInfo& decoder, const char* caller) {
  // All three conditions matter: SendToDecoder uses the control pointer and the channel number
  // without checking them again.
  if (decoder.Online && decoder.MirtelId >= 1 && decoder.pMirtelCtrl) return true;
  WriteLog(3, " CTVWallDlg::%s() failed, lMirtelId=%ld (decoder %s offline)", caller,
           static_cast<long>(decoder.MirtelId), decoder.DevName);
  ShowMsg(kDecoderOffline);
  return false;
}

// True means that the channel took the command, reported by a result of 0. Both kinds of failure
// are logged and shown here, so callers just stop.
bool CTVWallDlg::SendToDecoder(const DevInfo& decoder, long code, const std::string& text, const char* caller) {
  if (!DecoderOnline(decoder, caller)) return false;
  const long result = decoder.pMirtelCtrl->WriteAUXStringEx(decoder.MirtelId, playlist::kMsgType, code,
                                                            playlist::kDecoderFlag, text.c_str());
  if (result == 0) return true;
  WriteLog(3, " CTVWallDlg::%s() failed, command %ld to decoder %s not sent, result=%ld", caller, code, decoder.DevName,
           result);
  ShowMsg(kDecoderSendFailed);
  return false;
}

void CTVWallDlg::OnDropDevice(const QPoint& screen, DevInfo* decoder) {
  if (!decoder) return;
  const QPoint p = mapFromGlobal(screen);
  // A negative result means that no monitor took the decoder, and then nothing is repainted or
  // saved.
  if (m_model.BindDecoder(p.x(), p.y(), decoder->DevName) < 0) return;
  WallMapHost().SetButtonFace(nullptr, IWallMapHost::kPatrolButton, kFaceTourIdle);
  update();
  SaveTVWallInfo();
}

// Gives the monitor under the drop point a single camera. The monitor becomes the selected one
// even if it has no decoder to command.
void CTVWallDlg::OnDecodeStreaming(const QPoint& screen, DevInfo* camera) {
  if (!camera) return;
  const QPoint p = mapFromGlobal(screen);
  const int pos = m_model.MonitorAt(p.x(), p.y());
  if (pos < 0) return;
  m_model.SelectAt(static_cast<size_t>(pos));
  MonitorInfo& m = m_model.Monitors()[static_cast<size_t>(pos)];
  const DevInfo* decoder = FindDevByName(m.decoder);
  // A monitor restored with a decoder that no longer exists has none.
  if (decoder && m.Status >= kMonitorBound && m.Status <= kMonitorTouring) {
    std::string text;
    {
      // The lock covers only the building of the text and is released before the decoder is
      // called.
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      text = playlist::BuildCameraPlayList(g_lstDevInfo, camera->DevName);
    }
    // The wall and its file keep what the decoder was given, nothing else.
    if (!SendToDecoder(*decoder, playlist::kCmdDecoderPlayList, text, "OnDecodeStreaming")) return update();
    m.camera = camera->DevName;
    m.Status = kMonitorDecoding;
    WallMapHost().SetButtonFace(nullptr, IWallMapHost::kPatrolButton, kFaceTourIdle);
  }
  update();
  SaveTVWallInfo();
}

// Works as a switch for the selected monitor: a running patrol is stopped, any other bound state
// starts one. Returns 0 when the command went out and -1 when nothing was changed.
int CTVWallDlg::OnPatrol() {
  const int pos = m_model.SelectedPos();
  if (pos < 0) return -1;
  MonitorInfo& m = m_model.Monitors()[static_cast<size_t>(pos)];
  const DevInfo* decoder = FindDevByName(m.decoder);
  if (!decoder || m.Status < kMonitorBound || m.Status > kMonitorTouring) {
    ShowMsg(921);
    return -1;
  }
  // Checked before the play list is built, so an offline decoder is reported as such and not as an
  // empty patrol.
  if (!DecoderOnline(*decoder, "OnPatrol")) return -1;
  if (m.Status == kMonitorTouring) {
    if (!SendToDecoder(*decoder, playlist::kCmdDecoderStop, "", "OnPatrol")) return -1;
    m.Status = kMonitorBound;
    WallMapHost().SetButtonFace(PatrolToolbar(), IWallMapHost::kPatrolButton, kFaceTourIdle);
  } else {
    std::string text;
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      text = playlist::BuildPatrolPlayList(g_lstDevInfo, PatrolList(), m.decoder);
    }
    // A list without a single entry would give the decoder nothing to play, so it is not sent.
    if (text.find("PlayEntry") == std::string::npos) {
      ShowMsg(920);
      return -1;
    }
    if (!SendToDecoder(*decoder, playlist::kCmdDecoderPlayList, text, "OnPatrol")) return -1;
    // Only the log gets the masked text; the decoder was sent the list as built.
    WriteLog(6, "CTVWallDlg::OnPatrol(): begin patrol xml: %s", playlist::MaskPasswords(text).c_str());
    m.Status = kMonitorTouring;
    WallMapHost().SetButtonFace(PatrolToolbar(), IWallMapHost::kPatrolButton, kFaceTourRunning);
  }
  SaveTVWallInfo();
  update();
  return 0;
}

// Finishes a draw without waiting for the mouse button; outside a draw it does nothing. The file
// is written only if EndDraw reports success.
void CTVWallDlg::EndDrawMonitor() {
  if (!m_model.Drawing()) return;
  setCursor(Qt::ArrowCursor);
  if (m_model.EndDraw()) SaveTVWallInfo();
  update();
}

int CTVWallDlg::RemoveDecoder(const DevInfo* dev, int clear) {
  if (!dev) return 0;
  const int found = m_model.RemoveDecoder(dev->DevName, clear != 0);
  // Repaints only if a monitor was found and clear was set; the file is not written here.
  if (found && clear) update();
  return found;
}

void CTVWallDlg::RemoveCamera(const char* devId) {
  if (!devId) return;
  std::vector<std::string> names;
  {
    // Monitors know their camera by name while the caller gives an id, so the names are collected
    // first. The device must therefore still be in the list when this is called. The model is
    // changed after the lock is released.
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& d : g_lstDevInfo)
      if (std::strcmp(d.DevId, devId) == 0) names.emplace_back(d.DevName);
  }
  for (const std::string& n : names) m_model.RemoveCamera(n);
}

void CTVWallDlg::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    // A right click deletes the monitor under it; one that hits none changes nothing.
    if (!m_model.DeleteAt(p.x(), p.y())) return;
    WallMapHost().SetButtonFace(nullptr, IWallMapHost::kPatrolButton, kFaceTourIdle);
    update();
    SaveTVWallInfo();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  setCursor(Qt::SizeAllCursor);
  const int pos = m_model.Select(p.x(), p.y());
  if (pos >= 0) {
    // The patrol button belongs to the selected monitor, so picking another one has to bring its
    // face up to date.
    const bool touring = m_model.Monitors()[static_cast<size_t>(pos)].Status == kMonitorTouring;
    WallMapHost().SetButtonFace(PatrolToolbar(), IWallMapHost::kPatrolButton,
                                touring ? kFaceTourRunning : kFaceTourIdle);
    m_bMoving = true;
    m_nPicked = pos;
    update();
    return;
  }
  // A press outside the monitors starts drawing a new one, which mouseMoveEvent stretches and the
  // release completes.
  m_model.BeginDraw(p.x(), p.y());
}

void CTVWallDlg::mouseMoveEvent(QMouseEvent* event) {
  if (!m_model.Drawing()) return;
  const QPoint p = event->position().toPoint();
  m_model.MoveDraw(p.x(), p.y());
  update();
}

void CTVWallDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  setCursor(Qt::ArrowCursor);
  if (m_bMoving) {
    m_bMoving = false;
    // The pick is cleared before the move is tried, so a refused move leaves no monitor held.
    // Until this release the picked monitor stays where it was, as mouseMoveEvent follows only
    // draws.
    const int picked = m_nPicked;
    m_nPicked = -1;
    if (picked >= 0 && m_model.MoveTo(static_cast<size_t>(picked), p.x(), p.y())) {
      SaveTVWallInfo();
      update();
    }
    return;
  }
  if (m_model.Drawing() && m_model.EndDraw()) SaveTVWallInfo();
  update();
}

void CTVWallDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)))
    return;  // the view is no dialog the keys could close
  QWidget::keyPressEvent(event);
}

// Paints one monitor by status; a status not listed gets an empty box in the window colour,
// without text.
void CTVWallDlg::DrawFace(QPainter& p, const MonitorInfo& m, const WallBox& box) const {
  QString text;
  QBrush fill = palette().window();
  const auto name = [](const std::string& devName) {
    // A device no longer in the list shows as a blank after its caption.
    return FindDevByName(devName) ? CGdiManger::ToWide(devName) : QString();
  };
  switch (m.Status) {
    case kMonitorBound:
      text = LoadString(958) + name(m.decoder);
      fill = Qt::black;
      break;
    case kMonitorDecoding:
      text = LoadString(958) + name(m.decoder) + "\n" + LoadString(959) + name(m.camera);
      fill = QColor(255, 255, 0);
      break;
    case kMonitorTouring:
      text = LoadString(958) + name(m.decoder) + "\n" + LoadString(964);
      fill = QColor(255, 255, 0);
      break;
    default: break;
  }
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(fill);
  p.drawRect(QRect(QPoint(box.l + 1, box.t + 1), QPoint(box.r - 1, box.b - 1)));
  if (text.isEmpty()) return;
  p.setPen(QColor(255, 0, 0));
  p.drawText(QRect(QPoint(box.l + 3, box.t + 3), QPoint(box.r - 3, box.b - 3)), Qt::TextWordWrap, text);
}

void CTVWallDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  // Whole-number division drops the remainder: 1000 pixels and 3 columns give 333, so the last
  // line stands at 999. Neither count may be zero.
  const int h = height() / m_model.Rows(), w = width() / m_model.Cols();
  p.setPen(QPen(Qt::black, 1));
  for (int i = 0; i <= m_model.Rows(); ++i) p.drawLine(0, i * h, width(), i * h);
  for (int j = 0; j <= m_model.Cols(); ++j) p.drawLine(j * w, 0, j * w, height());
  const WallBox& sel = m_model.Selection();
  // A selection whose corners coincide stands for none.
  if (!(sel.l == sel.r && sel.t == sel.b)) {
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(sel.l, sel.t), QPoint(sel.r, sel.b)));
  }
  const auto& cells = m_model.Cells();
  for (const MonitorInfo& m : m_model.Monitors()) {
    if (!m_model.HasCells(m)) continue;  // cells gone with a changed grid: kept, not drawn
    // The first cell gives the upper left corner and the last cell the lower right: cells 0, 0,
    // 100, 80 and 100, 80, 200, 160 make a face of 0, 0, 200, 160.
    DrawFace(p, m, {cells[m.nBegin].l, cells[m.nBegin].t, cells[m.nEnd].r, cells[m.nEnd].b});
  }
  // Painted last, so the box being drawn lies over the monitors.
  if (m_model.Drawing()) DrawFace(p, MonitorInfo{}, m_model.DrawBox());
}
