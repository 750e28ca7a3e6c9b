/*
 * Lets the user edit the serial settings of a PTZ keyboard and applies them to the running reader.
 * The constructor builds the controls and OnInitDialog fills them from the parameter file, a
 * single line of Name=value pairs. Saving checks the port, builds the line with KeyboardLine and
 * writes it; only then are the globals g_nKbSwitch and g_nKbConfigMode updated and the reader
 * restarted. Combo indexes tie the shown texts to the stored values, so item order matters
 * throughout.
 */
#include "ptz/CKbConfig.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

#include "core/Settings.h"
#include "ptz/CPTZKeyboardCtrl.h"
#include "ptz/IPtzHost.h"
#include "ptz/KeyboardParams.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"

namespace ptz {

bool ValidComPort(const std::string& text, int* port) {
  // The digit test comes first because atoi would accept a sign or trailing text; three digits at
  // most also rule out overflow. "007" passes as 7, and port is written only on success.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::atoi(text.c_str());
  if (n < 1 || n > 255) return false;
  if (port) *port = n;
  return true;
}

// Names and order must match the sscanf format in OnInitDialog, or saved settings will not load.
// Stop bits are stored times ten so that 1.5 travels as the integer 15.
std::string KeyboardLine(int on, int port, int baud, int dataBits, int stopBitsX10, const std::string& parity,
                         const std::string& flow) {
  char line[256];
  std::snprintf(line, sizeof line, "Switch=%d,COMPort=%d,BandRate=%d,DataBits=%d,StopBits=%d,Verify=%s,FlowControl=%s",
                on, port, baud, dataBits, stopBitsX10, parity.c_str(), flow.c_str());
  return line;
}

}  // namespace ptz

namespace {
const char* const kBauds[] = {"2400", "4800", "9600", "19200"};
// These fixed words go to the file while the combo shows texts in the interface language. The two
// are matched by index, so the order here must equal that of the items added in OnInitDialog.
const char* const kParities[] = {"NONE", "ODD", "EVEN"};
const char* const kFlows[] = {"NONE", "HARDWARE", "SOFTWARE"};
const int kStops[] = {10, 15, 20};

// Adds one label and combo line at height y. Both widgets are children of page, which deletes
// them.
QComboBox* Row(QWidget* page, int labelId, int text, int comboId, int y) {
  auto* l = new QLabel(LoadString(text), page);
  kavo::SetDlgCtrlID(l, labelId);
  l->setGeometry(20, y, 150, 22);
  auto* c = new QComboBox(page);
  kavo::SetDlgCtrlID(c, comboId);
  c->setGeometry(180, y, 160, 22);
  return c;
}
}  // namespace

CKbConfig::CKbConfig(QWidget* parent) : QWidget(parent) {
  setObjectName("CKbConfig");
  hide();  // the dialog shows the page of the selected tab
  m_cmbEnable = Row(this, 1297, 262, 1114, 16);
  auto* portLabel = new QLabel(LoadString(263), this);
  portLabel->setGeometry(20, 46, 150, 22);
  m_edtPort = new QLineEdit(this);
  kavo::SetDlgCtrlID(m_edtPort, 1048);
  m_edtPort->setGeometry(180, 46, 160, 22);
  m_cmbBaud = Row(this, 1301, 264, 1115, 76);
  m_cmbDataBits = Row(this, 1305, 265, 1050, 106);
  m_cmbStopBits = Row(this, 1309, 266, 1052, 136);
  m_cmbParity = Row(this, 1310, 267, 1054, 166);
  m_cmbFlow = Row(this, 1311, 268, 1116, 196);
  m_rdoFocused = new QRadioButton(LoadString(1417), this);
  kavo::SetDlgCtrlID(m_rdoFocused, 1380);
  m_rdoFocused->setGeometry(20, 230, 320, 22);
  m_rdoAll = new QRadioButton(LoadString(1418), this);
  kavo::SetDlgCtrlID(m_rdoAll, 1381);
  m_rdoAll->setGeometry(20, 256, 320, 22);
  auto* save = new QPushButton(LoadString(269), this);
  kavo::SetDlgCtrlID(save, 1312);
  save->setGeometry(240, 290, 100, 26);
  connect(save, &QPushButton::clicked, this, [this] { OnBnClickedBtnSave(); });
  // activated fires on a user's choice only, so the setCurrentIndex calls in OnInitDialog do not
  // run this handler.
  connect(m_cmbEnable, qOverload<int>(&QComboBox::activated), this, [this] { OnCbnSelchangeEnable(); });
  OnInitDialog();
}

// Runs at the end of the constructor because it uses the controls created there.
void CKbConfig::OnInitDialog() {
  m_cmbEnable->addItems({LoadString(243), LoadString(244)});
  for (const char* b : kBauds) m_cmbBaud->addItem(b);
  m_cmbDataBits->addItems({"5", "6", "7", "8"});
  m_cmbStopBits->addItems({"1", "1.5", "2"});
  m_cmbParity->addItems({LoadString(245), LoadString(246), LoadString(247)});
  m_cmbFlow->addItems({LoadString(245), LoadString(248), LoadString(249)});
  // A combo selects its first item when filled; -1 clears that, so a setting that was not loaded
  // shows blank instead of looking chosen.
  for (QComboBox* c : {m_cmbEnable, m_cmbBaud, m_cmbDataBits, m_cmbStopBits, m_cmbParity, m_cmbFlow})
    c->setCurrentIndex(-1);

  std::string line;
  int on = 0, port = 0, baud = 0, bits = 0, stop = 0;
  char parity[64] = {}, flow[64] = {};
  // The 63-character limits leave room for the closing zero in the 64-byte arrays. Five fields are
  // enough, so a line that ends after StopBits still loads, with parity and flow left blank.
  if (ptz::ReadParamsFile(ptz::KeyboardParamsPath(), line) &&
      std::sscanf(line.c_str(),
                  "Switch=%d,COMPort=%d,BandRate=%d,DataBits=%d,StopBits=%d,Verify=%63[^,],FlowControl=%63[^,]", &on,
                  &port, &baud, &bits, &stop, parity, flow) >= 5) {
    g_nKbSwitch = on;
    m_cmbEnable->setCurrentIndex(on == 1 ? 0 : 1);
    m_edtPort->setText(QString::number(port));
    // findText gives -1 for a rate not in the list, which leaves the combo blank; saving then
    // writes 9600.
    m_cmbBaud->setCurrentIndex(m_cmbBaud->findText(QString::number(baud)));
    m_cmbDataBits->setCurrentIndex(bits >= 5 && bits <= 8 ? bits - 5 : -1);
    for (int i = 0; i < 3; ++i) {
      if (kStops[i] == stop) m_cmbStopBits->setCurrentIndex(i);
      if (std::string(parity) == kParities[i]) m_cmbParity->setCurrentIndex(i);
      if (std::string(flow) == kFlows[i]) m_cmbFlow->setCurrentIndex(i);
    }
  }
  // Uses the global and not the local on, so the current switch state still counts when the file
  // could not be read.
  EnableControls(g_nKbSwitch == 1);
  (g_nKbConfigMode == 1 ? m_rdoAll : m_rdoFocused)->setChecked(true);
}

void CKbConfig::EnableControls(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_edtPort, m_cmbBaud, m_cmbDataBits, m_cmbStopBits, m_cmbParity,
                                                    m_cmbFlow, m_rdoFocused, m_rdoAll})
    w->setEnabled(on);
}

// Index 0 is the enabled choice; a blank combo counts as off, here and when saving.
void CKbConfig::OnCbnSelchangeEnable() { EnableControls(m_cmbEnable->currentIndex() == 0); }

void CKbConfig::keyPressEvent(QKeyEvent* event) {
  // Returning without the base call leaves the event accepted. QWidget would pass it to the
  // parent, where a dialog closes on Escape and triggers its default button on Enter.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QWidget::keyPressEvent(event);
}

void CKbConfig::OnBnClickedBtnSave() {
  int port = 0;
  // The port is checked even when the keyboard is switched off. A bad one is replaced by 1 and
  // nothing is saved until the user presses the button again.
  if (!ptz::ValidComPort(m_edtPort->text().trimmed().toStdString(), &port)) {
    kavo::AskUser({this, QString(), LoadString(277)});
    m_edtPort->setText("1");
    return;
  }
  const int on = m_cmbEnable->currentIndex() == 0 ? 1 : 0;
  // Turns a combo's index into its file word, or into the fallback when the combo is blank.
  auto pick = [](const QComboBox* c, const char* const* values, int count, const char* fallback) {
    const int i = c->currentIndex();
    return std::string(i >= 0 && i < count ? values[i] : fallback);
  };
  const int baud = m_cmbBaud->currentIndex() >= 0 ? std::atoi(kBauds[m_cmbBaud->currentIndex()]) : 9600;
  // The items start at 5, so index 3 means 8 data bits, which is also the value for a blank combo.
  const int bits = m_cmbDataBits->currentIndex() >= 0 ? m_cmbDataBits->currentIndex() + 5 : 8;
  const int stop = m_cmbStopBits->currentIndex() >= 0 ? kStops[m_cmbStopBits->currentIndex()] : 10;
  const std::string line = ptz::KeyboardLine(on, port, baud, bits, stop, pick(m_cmbParity, kParities, 3, "NONE"),
                                             pick(m_cmbFlow, kFlows, 3, "NONE"));
  // The file is written before the globals and the reader are touched, so a failed write leaves
  // the running state as it was.
  if (!ptz::WriteParamsFile(ptz::KeyboardParamsPath(), line)) {
    kavo::AskUser({this, QString(), LoadString(9200)});
    return;
  }
  g_nKbSwitch = on;
  g_nKbConfigMode = m_rdoFocused->isChecked() ? 0 : 1;
  CPTZKeyboardCtrl* reader = PtzHost().KeyboardCtrl(on == 1);
  if (reader) {
    // Stops in both cases: switching off ends here, while switching on starts the reader again to
    // take up the new settings.
    reader->StopHandleKBMsg();
    if (on) {
      reader->StartHandleKCMsg();
      std::string params;
      // The parameters come from the reader's own GetKeyboardParams, not from the line built
      // above.
      reader->GetKeyboardParams(params);
      reader->SetKeyboardControlParams(params);
    }
  }
  kavo::AskUser({this, QString(), LoadString(261)});
}
