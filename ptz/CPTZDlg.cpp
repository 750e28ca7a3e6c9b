/*
 * Builds the panel and turns presses on its motion buttons into camera commands for the selected
 * window. A mouse event passes from eventFilter to OnMousePTZ, which finds the button and asks
 * PlanMotion for a step; RunStep then sends that step as an ONVIF call or as a command text
 * through PtzHost. m_bMoving and m_nMoveButton carry a press over to its release, so letting go,
 * losing focus or hiding the panel stops the motion that was started. Replies come in through
 * OnMessage and OnPtzResponse, which refill the lists, the sub-pages and the preset combos.
 */
#include "ptz/CPTZDlg.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include <cstdlib>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "core/WindowMessages.h"
#include "live/LiveMessages.h"
#include "ptz/CPTZSubPages.h"
#include "ptz/IPtzHost.h"
#include "ptz/OnvifPtzCalls.h"
#include "ptz/PtzPlugin.h"
#include "sdk/vistel/Vistel.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CGdipButton.h"
#include "ui/FloatingPanel.h"

using namespace ptz;

namespace {
QComboBox* Combo(QWidget* parent, int id, int x, int y, int w) {
  auto* c = new QComboBox(parent);
  kavo::SetDlgCtrlID(c, id);
  c->setGeometry(x, y, w, 22);
  return c;
}
QLabel* Label(QWidget* parent, int id, int text, int x, int y) {
  auto* l = new QLabel(LoadString(text), parent);
  kavo::SetDlgCtrlID(l, id);
  // The row leaves 54 pixels for the label: a small face keeps five
  // Chinese characters inside it.
  QFont f = l->font();
  f.setPixelSize(10);
  l->setFont(f);
  l->setGeometry(x, y, 54, 18);
  return l;
}
// A label broken onto two lines: at the space nearest its middle, or in the
// middle of a text without spaces (Chinese).
QString TwoLines(const QString& text) {
  const int middle = text.size() / 2;
  int cut = -1;
  // "Go to preset" has 12 characters, so its middle is 6; the spaces at 2 and 5 lie 4 and 1 away,
  // and the cut falls at 5, giving "Go to" over "preset". On a tie the earlier space stays.
  for (int i = 0; i < text.size(); ++i)
    if (text[i] == ' ' && (cut < 0 || std::abs(i - middle) < std::abs(cut - middle))) cut = i;
  if (cut >= 0) return text.left(cut) + '\n' + text.mid(cut + 1);
  // Rounding up gives the odd character to the first line: five characters split into three and
  // two.
  const int half = (text.size() + 1) / 2;
  return text.left(half) + '\n' + text.mid(half);
}

// All tabs side by side within `width`, no scroll arrows: the widest label
// that is still on one line goes onto two until they fit.
void FitTabLabels(QTabBar* bar, int width) {
  bar->setUsesScrollButtons(false);
  bar->setElideMode(Qt::ElideNone);
  const QFontMetrics fm(bar->font());
  // size() honours line breaks, so a label already split is measured by its longer line; the
  // mnemonic flag leaves the ampersand out of the width.
  const auto textWidth = [&](int i) { return fm.size(Qt::TextShowMnemonic, bar->tabText(i)).width(); };
  // Each pass puts a line break into one label that had none, so the loop ends after at most
  // count() passes even if the bar still does not fit.
  while (bar->sizeHint().width() > width) {
    int widest = -1;
    for (int i = 0; i < bar->count(); ++i)
      if (!bar->tabText(i).contains('\n') && (widest < 0 || textWidth(i) > textWidth(widest))) widest = i;
    if (widest < 0) break;
    bar->setTabText(widest, TwoLines(bar->tabText(widest)));
  }
}

}  // namespace

// On top of the other windows from the start: changing the flag on a shown
// window makes a window manager map it anew, unpainted or not at all.
CPTZDlg::CPTZDlg(QWidget* parent) : QDialog(parent, kavo::ui::FloatingPanelFlags(Qt::Dialog)) {
  setObjectName("CPTZDlg");
  setModal(false);
  kavo::ui::KeepOwnerWhenPanelMinimized(this);
  Build();
}

CPTZDlg::~CPTZDlg() = default;

void CPTZDlg::Build() {
  setWindowTitle(LoadString(250));
  // The button rectangles and the controls below use fixed pixel positions, so the panel must not
  // be resized.
  setFixedSize(225, 470);
  for (int i = 0; i < kMotionButtonCount; ++i) {
    const MotionButton& b = kMotionButtons[i];
    auto* btn = new CGdipButton(this);
    kavo::SetDlgCtrlID(btn, b.id);
    btn->LoadImageRes(b.image, "PNG");
    btn->SetTipText(LoadString(b.tip));
    btn->setGeometry(b.rect);
    // The index is the same as in kMotionButtons; hit-testing and RunStep rely on that table's
    // order.
    m_btnMotion[i] = btn;
    // A press on a button goes to the button and not to the dialog, so each one needs the filter
    // as well.
    Watch(btn);
  }
  Label(this, 1046, 350, 6, 143);
  // Each speed box leaves air before the caption that follows it.
  m_cmbPanSpeed = Combo(this, 1044, 60, 140, 46);
  Label(this, 1047, 351, 110, 143);
  m_cmbTiltSpeed = Combo(this, 1045, 164, 140, 46);
  for (QComboBox* c : {m_cmbPanSpeed, m_cmbTiltSpeed}) {
    for (int s = 1; s <= 10; ++s) c->addItem(QString::number(s));
    // Row 4 is speed 5, the middle of the range from 1 to 10.
    c->setCurrentIndex(4);
  }
  Label(this, 1057, 353, 6, 180);
  m_cmbCall = Combo(this, 1050, 60, 178, 128);
  // Editable, so that a number or a scan text can be typed as well as picked;
  // OnBnClickedBtnCallPreset checks what was entered.
  m_cmbCall->setEditable(true);
  auto* go = new CGdipButton(this);
  kavo::SetDlgCtrlID(go, 1051);
  go->LoadImageRes(173, "PNG");
  go->SetTipText(LoadString(359));
  go->setGeometry(193, 178, 23, 23);
  connect(go, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnCallPreset(); });
  // Shares the rectangle of m_cmbCall and stays hidden, yet OnPtzResponse fills it along with the
  // other.
  m_cmbAll = Combo(this, 1052, 60, 178, 128);
  m_cmbAll->hide();
  Label(this, 1059, 355, 6, 215);
  m_cmbAdvance = Combo(this, 1054, 60, 213, 128);
  auto* adv = new CGdipButton(this);
  kavo::SetDlgCtrlID(adv, 1055);
  adv->LoadImageRes(173, "PNG");
  adv->SetTipText(LoadString(359));
  adv->setGeometry(193, 213, 23, 23);
  connect(adv, &QAbstractButton::clicked, this, [this] { OnBnClickedBtnAdvancePtz(); });
  FillAdvanceCombo(false);

  m_tab = new QTabWidget(this);
  kavo::SetDlgCtrlID(m_tab, 1366);
  m_tab->setGeometry(2, 245, 221, 222);
  QFont tabFont = m_tab->font();
  tabFont.setPixelSize(10);
  m_tab->tabBar()->setFont(tabFont);
  m_pPresetDlg = new CPTZPresetDlg(this, m_tab);
  m_pHomingDlg = new CPTZTimedDlg(this, m_tab, TimedKind::Homing);
  m_pPatrolDlg = new CPTZTimedDlg(this, m_tab, TimedKind::Patrol);
  m_pScanDlg = new CPTZTimedDlg(this, m_tab, TimedKind::Scan);
  m_tab->addTab(m_pPresetDlg, LoadString(1487));
  m_tab->addTab(m_pHomingDlg, LoadString(1488));
  m_tab->addTab(m_pPatrolDlg, LoadString(1489));
  m_tab->addTab(m_pScanDlg, LoadString(1490));
  // Runs after the font is set and the tabs are added, because it measures the labels in the bar's
  // own font.
  FitTabLabels(m_tab->tabBar(), m_tab->width());
  // The dialog filters its own events too: this brings in presses beside the buttons and the
  // deactivation, focus loss and hiding that end a move.
  Watch(this);
}

void CPTZDlg::Watch(QWidget* w) { w->installEventFilter(this); }

// Rows count from 0 and speeds from 1, so row 0 is speed 1 and row 9 is speed 10.
int CPTZDlg::PanSpeed() const { return m_cmbPanSpeed->currentIndex() + 1; }
int CPTZDlg::TiltSpeed() const { return m_cmbTiltSpeed->currentIndex() + 1; }

void CPTZDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A picture that cannot be loaded leaves a null image, and the plain fill takes its place.
  // Painting stops at 300 of the 470 pixels because the tab widget begins at 245.
  QImage back(QString::fromStdString(GetProgramPath() + "Images/Ptzbk.png"));
  if (!back.isNull()) p.drawImage(QRect(0, 0, 225, 300), back);
  else p.fillRect(QRect(0, 0, 225, 300), QColor(0x2b, 0x33, 0x3d));
}

void CPTZDlg::keyPressEvent(QKeyEvent* event) {
  // QDialog would take Escape as reject() and hide the panel, and Enter as a click on its default
  // button. Swallowing these keys keeps a stray one from doing either while the operator steers.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

void CPTZDlg::ShowPanel() {
  // Must be set before show(), since showEvent reads it while the panel is appearing. It stays set
  // until reject() clears it.
  m_bCenterOnShow = 1;
  show();
  raise();
}

void CPTZDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_bCenterOnShow && parentWidget()) {
    const QRect owner = parentWidget()->frameGeometry();
    // move() takes the top left corner, so half the panel's size, 112 by 235, is taken off the
    // owner's centre.
    move(owner.center() - QPoint(width() / 2, height() / 2));
  }
}

// Closing the panel comes here as well, so it is hidden and not destroyed, and its lists and
// chosen speeds survive. The Hide event that follows lets eventFilter stop a move still running.
void CPTZDlg::reject() {
  m_bCenterOnShow = 0;
  hide();
}

bool CPTZDlg::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      // Hovering the panel makes it the keyboard focus, as an operator
      // steering with the mouse expects keys to go here.
      if (!PtzHost().MainWindowClosing()) setFocus();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) break;
      const bool down = event->type() == QEvent::MouseButtonPress;
      WriteLog(6, down ? "PTZDlg: Left button down..." : "PTZDlg: Left button up...");
      // The position is taken in screen coordinates because the watched object may be a button or
      // the dialog, each with its own origin; OnMousePTZ maps it back to the panel.
      const QPoint g = me->globalPosition().toPoint();
      OnMousePTZ(down, g.x(), g.y());
      break;
    }
    case QEvent::WindowDeactivate:
    case QEvent::FocusOut:
    case QEvent::Hide:
      // A move never outlives the operator's hold on the panel.
      if (m_bMoving && m_nMoveButton >= 0) {
        // The pointer may be anywhere by now, so the centre of the pressed button stands in for
        // it; OnMousePTZ takes the button from m_nMoveButton for this release.
        const QPoint g = mapToGlobal(kMotionButtons[m_nMoveButton].rect.center());
        OnMousePTZ(FALSE, g.x(), g.y());
      }
      break;
    default: break;
  }
  // The event goes on to its target, so the buttons still get their own presses and releases.
  return QDialog::eventFilter(watched, event);
}

// The map creates a flag of 0 the first time a device is seen. The reference stays valid while
// other devices are added, because std::map does not move its entries.
int& CPTZDlg::AutoFlag(DevInfo* dev) { return m_autoFlags[dev ? std::string(dev->DevId) : std::string()]; }

int CPTZDlg::OnMousePTZ(BOOL bDown, int x, int y) {
  int index = HitTest(mapFromGlobal(QPoint(x, y)));
  // A release anywhere ends the move that a press started.
  if (!bDown && m_bMoving && m_nMoveButton >= 0) index = m_nMoveButton;
  if (index < 0) return -1;
  DevInfo* dev = PtzHost().GetSelWndDev();
  const bool platform = PtzHost().SelWndShowsPlatform();
  // With neither a device nor a platform video selected there is nobody to steer. Leaving here
  // also keeps AutoFlag from creating an entry for an empty selection.
  if (!dev && !platform) return 0;
  const bool onvif = dev && dev->OnvifDev;
  int& autoFlag = AutoFlag(dev);
  // The plan is made from the flag as it was before this press. The first press on the auto button
  // passes false and then sets the flag to 1, so the next press passes true.
  MotionStep step = PlanMotion(index, bDown, onvif, autoFlag != 0);
  if (kMotionButtons[index].kind == MotionKind::Auto) {
    // The auto button acts on the press alone; its release must not toggle the flag back.
    if (!bDown) return 0;
    autoFlag = autoFlag ? 0 : 1;
  }
  RunStep(index, step, dev, platform, bDown);
  return 0;
}

// Sends one planned step. The moving state is updated first, before the route is chosen, so it
// follows the mouse whichever route is taken and even when no text comes out.
void CPTZDlg::RunStep(int index, const MotionStep& step, DevInfo* dev, bool platform, bool down) {
  const MotionButton& b = kMotionButtons[index];
  const bool isAuto = b.kind == MotionKind::Auto;
  // The auto button toggles; it is no hold-to-move, so it never sets the
  // moving flag that a release would clear with a stop.
  if (!isAuto) {
    m_bMoving = down ? 1 : 0;
    m_nMoveButton = down ? index : -1;
  }
  const int pan = PanSpeed(), tilt = TiltSpeed();
  if (step.onvif != OnvifOp::None && dev) {
    // ONVIF gets the speed as a fraction: 5 becomes 0.5 and 10 becomes 1.0.
    const float fp = pan / 10.0f, ft = tilt / 10.0f;
    const int dir = step.onvifDir;
    switch (step.onvif) {
      case OnvifOp::Move:
        // Direction and speeds are captured by value, so the call does not depend on this
        // function's local variables.
        SendOnvifPtz(*dev, [dir, fp, ft](const void* b, const char* u, const char* p) {
          return OVF_PTZ_ContinuousMove(b, dir, fp, ft, u, p);
        });
        break;
      case OnvifOp::StopMove: SendOnvifPtz(*dev, OVF_PTZ_StopMove); break;
      case OnvifOp::Zoom:
        SendOnvifPtz(*dev,
                     [dir, fp](const void* b, const char* u, const char* p) { return OVF_PTZ_Zoom(b, dir, fp, u, p); });
        break;
      case OnvifOp::StopZoom: SendOnvifPtz(*dev, OVF_PTZ_StopZoom); break;
      default: break;
    }
    // An ONVIF step ends here and never goes out a second time as command text.
    return;
  }
  if (step.name.empty()) return;
  std::string text;
  if (PluginLoaded()) {
    // While the plug-in is loaded its text replaces the built-in one, and it gets both speeds
    // whether or not the step uses them; the built-in text carries them only if withSpeeds is set.
    text = PluginText(step.pluginName.c_str(), pan, tilt, "CPTZDlg::OnMousePTZ");
  } else {
    text = step.withSpeeds ? MoveText(step.name, pan, tilt, step.sep) : CmdText(step.name, step.sep);
  }
  if (b.kind == MotionKind::Cardinal)
    WriteLog(6, down ? "Action: PTZ %s, %s" : "Action: PTZ %s stop, %s", b.logName, text.c_str());
  else if (b.kind == MotionKind::Lens || b.kind == MotionKind::Zoom)
    WriteLog(6, down ? "Action: %s, cmd=%s" : "Action: stop %s, cmd=%s", b.logName, text.c_str());
  else WriteLog(6, "Action: PTZ %s, %s", step.name.c_str(), text.c_str());
  // PluginText gives an empty text when the plug-in's function is missing, and then neither the
  // host nor the platform is told of a move.
  if (text.empty()) return;
  PtzHost().SendPtzCmd(text.c_str());
  // A platform video gets the direction code in addition to the text just sent.
  if (platform) PtzHost().SetPtzDirection(step.code, pan, tilt);
}

// Asks the plug-in for the text of a named command at the selected window's PTZ address. The
// meaning of p1 and p2 depends on the name: pan and tilt speed for a move, the scan number in p1
// for a scan, the preset number in p2 for "PreCall". An empty result means there is nothing to
// send.
std::string CPTZDlg::PluginText(const char* name, int p1, int p2, const char* where) {
  PtzProtocolFn fn = Plugin().PTZ_GetPtzProtocolData;
  if (!fn) {
    WriteLog(6, "%s: g_pMainDlg->PTZ_GetPtzProtocolData address is null.", where);
    return std::string();
  }
  return CallPlugin(fn, PtzHost().GetSelWndPtzAddr(), name, p1, p2);
}

void CPTZDlg::Send(const std::string& text) {
  // No route hands an empty text to a device.
  if (text.empty()) {
    WriteLog(6, "CPTZDlg: empty PTZ command text not sent.");
    return;
  }
  PtzHost().SendPtzCmd(text.c_str());
}

// Ends a running move without a mouse release. It does nothing when no move is marked, so it may
// be called at any time.
void CPTZDlg::StopPTZMove() {
  if (!m_bMoving) return;
  DevInfo* dev = PtzHost().GetSelWndDev();
  if (!dev) return;
  if (dev->OnvifDev) {
    SendOnvifPtz(*dev, OVF_PTZ_StopMove);
  } else {
    const std::string text = PluginLoaded() ? PluginText("stop", 0, 0, "CPTZDlg::StopPTZMove")
                                            : CmdText("stop", kSepStopMove);
    Send(text);
    PtzHost().SetPtzDirection(kCodeStop, 0, 0);
  }
  // Clearing both keeps a later focus loss or hide from sending the stop again.
  m_bMoving = 0;
  m_nMoveButton = -1;
}

// Empties the two combos alone; m_lstPreset and the preset page keep their names, and m_nCallIndex
// survives so that the next reply can select the same row.
void CPTZDlg::ClearPresetList() {
  if (!m_cmbCall) return;
  m_cmbCall->clear();
  m_cmbAll->clear();
}

void CPTZDlg::UpdatePresetPage() { m_pPresetDlg->UpdatePresetList(m_lstPreset); }

void CPTZDlg::RefreshOnvifPresets(const DevInfo& dev, bool clearFirst) {
  if (clearFirst) {
    m_lstPreset.clear();
    UpdatePresetPage();
  }
  // The names arrive through the callback and replace the list as a whole, so presets deleted on
  // the camera disappear. Without clearFirst the old names stay visible until then.
  FetchOnvifPresets(dev, this, [this](std::vector<std::string> names) {
    m_lstPreset.assign(names.begin(), names.end());
    UpdatePresetPage();
  });
}

// The row number is later used as the index into kAdvanceEntries and for AdvancePluginName, so
// rows must be added in exactly this order, with the auxiliary ones last.
void CPTZDlg::FillAdvanceCombo(bool withAux) {
  m_cmbAdvance->clear();
  for (const AdvanceEntry& e : kAdvanceEntries) m_cmbAdvance->addItem(LoadString(e.label));
  if (withAux)
    for (int i = kAdvanceBuiltIn; i < kAdvanceWithPlugin; ++i) {
      // Two rows per switch: offsets 0 and 1 both give number 1, offsets 2 and 3 give 2, and
      // offset 17 gives 9. An even offset takes string 1022, an odd one 1023.
      const int k = (i - kAdvanceBuiltIn) / 2 + 1;
      m_cmbAdvance->addItem(LoadString(1021) + QString::number(k) +
                            LoadString((i - kAdvanceBuiltIn) % 2 == 0 ? 1022 : 1023));
    }
  m_cmbAdvance->setCurrentIndex(0);
}

void CPTZDlg::OnBnClickedBtnAdvancePtz() {
  const int index = m_cmbAdvance->currentIndex();
  if (index < 0 || index >= kAdvanceWithPlugin) return;
  static const char* kWhere = "CPTZDlg::OnBnClickedBtnAdvancePtz()";
  std::string text;
  // The auxiliary rows have no built-in text, so without the plug-in they are logged and dropped.
  if (index >= kAdvanceBuiltIn) {
    if (!PluginLoaded()) {
      WriteLog(6, "%s: g_pMainDlg->m_hPtzDllInst address is null.", kWhere);
      return;
    }
    text = PluginText(AdvancePluginName(index).c_str(), 0, 0, kWhere);
  } else if (PluginLoaded() && (index == 27 || index == 28)) {
    text = PluginText(index == 27 ? "AutoScan" : "stop", 0, 0, kWhere);
  } else {
    text = CmdText(kAdvanceEntries[index].cmd, kAdvanceEntries[index].sep);
  }
  if (text.empty()) return;
  WriteLog(6, "Action: advance ptz, PtzCmd=%s", text.c_str());
  PtzHost().SendPtzCmd(text.c_str());
  // The host counts these functions from 1, so row 0 is reported as 1.
  PtzHost().SetPtzAdvance(index + 1);
}

void CPTZDlg::OnBnClickedBtnCallPreset() {
  const std::string item = kavo::ToGbk(m_cmbCall->currentText());
  if (item.empty()) return;
  // A platform video takes the item as it stands, without the number check or a command text.
  if (PtzHost().SelWndShowsPlatform()) {
    PtzHost().SetPtzPreset(PtzHost().SelWndPlatformChannel(), 3, item);
    m_nCallIndex = m_cmbCall->currentIndex();
    return;
  }
  std::string text;
  const bool digits = item.find_first_not_of("0123456789") == std::string::npos;
  if (PluginLoaded() && item.find('@') != std::string::npos) {
    // In "s2@act" the second character gives scan 2 and the text from the fourth on gives "act",
    // which becomes "ActScan" with 2. Scans 0 to 7 pass, so "s8@act" brings up the message
    // instead.
    const int scan = item.size() > 1 && item[1] >= '0' && item[1] <= '9' ? item[1] - '0' : 0;
    const std::string act = item.size() > 3 ? item.substr(3) : std::string();
    if (item[0] != 's' || scan > 7 || (act != "act" && act != "stop")) {
      kavo::AskUser({this, QString(), LoadString(384)});
      return;
    }
    text = PluginText(act == "act" ? "ActScan" : "StopScan", scan, 0, "CPTZDlg::OnBnClickedBtnCallPreset");
  } else if (digits) {
    // More than three digits count as 256, which the range check refuses, so atoi never sees a
    // number too long for an int. "007" passes as 7.
    const int number = item.size() > 3 ? 256 : std::atoi(item.c_str());
    if (number < 1 || number > 255) {
      kavo::AskUser({this, QString(), LoadString(388)});
      return;
    }
    text = PluginLoaded() ? PluginText("PreCall", 0, number, "CPTZDlg::OnMousePTZ")
                          : PresetText("callpreset", item, kSepCallRow);
  }
  WriteLog(6, "Action: call preset number, PtzCmd=%s", text.c_str());
  // An item that is neither a number nor a scan text leaves the text empty, and Send() then logs
  // it and sends nothing.
  Send(text);
  m_nCallIndex = m_cmbCall->currentIndex();
}

LRESULT CPTZDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PTZ_RESPONSE) {
    const PtzResponseMsg* reply = MsgPayload<PtzResponseMsg>(lParam);
    PtzReplySource source;
    // A non-zero wParam says that the reply names its source. The numeric id is preferred, and the
    // device id text serves when that number is 0.
    if (reply && wParam) {
      if (reply->nMirtelId) source.kind = PtzReplySource::MirtelId, source.nMirtelId = reply->nMirtelId;
      else source.kind = PtzReplySource::DevIdText, source.DevId = reply->DevId;
    }
    if (reply) OnPtzResponse(reply->text, wParam ? &source : nullptr);
    return 0;
  }
  return CMsgTarget::OnMessage(msg, wParam, lParam);
}

void CPTZDlg::OnPtzResponse(const std::string& text, const PtzReplySource* source) {
  WriteLog(6, "CPTZDlg: recv ptz response,begin parse...");
  PtzLists lists;
  // A reply that does not parse leaves the lists, pages and combos as they were.
  if (!ParsePtzResponse(text, lists)) return;
  m_lstPreset.assign(lists.presets.begin(), lists.presets.end());
  m_lstHoming = lists.homing;
  m_lstPatrol = lists.patrol;
  m_lstScan = lists.scan;
  m_pPresetDlg->UpdatePresetList(m_lstPreset);
  m_pHomingDlg->UpdateList(m_lstHoming);
  m_pPatrolDlg->UpdateList(m_lstPatrol);
  m_pScanDlg->UpdateList(m_lstScan);
  std::vector<std::string> call, all;
  PtzComboItems(text, call, all);
  m_cmbCall->clear();
  m_cmbAll->clear();
  for (const std::string& s : call) m_cmbCall->addItem(kavo::FromGbk(s));
  for (const std::string& s : all) m_cmbAll->addItem(kavo::FromGbk(s));
  // Refilling loses the selection, so the row last called is selected again. If the new list is
  // shorter, say row 5 of 4 items, nothing is selected.
  m_cmbCall->setCurrentIndex(m_nCallIndex < m_cmbCall->count() ? m_nCallIndex : -1);
  m_cmbAll->setCurrentIndex(0);
  // Without a source the reply updates just this panel; with one, the raw text is also passed on
  // for each device that the host matches to it.
  if (source)
    for (DevInfo* dev : PtzHost().FindReplyDevices(*source)) PtzHost().RspInvitePreset(*dev, text);
}
