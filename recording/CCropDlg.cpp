/*
 * Runs the dialog that cuts a time range out of an AVI file into a new clip. SetFilePath or the
 * source button sets m_source, and LoadFile derives the folder, the length and the proposed range
 * from it. The cut button then combines the two time fields with those members. Paths are held as
 * GBK in the members, and the read-only edits merely display them, so a path change must update
 * both.
 */
#include "recording/CCropDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include "core/Settings.h"
#include "recording/ClipCutter.h"
#include "sdk/avi/CReadAviFile.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/FilePickers.h"

namespace {

// localtime_r fills the local variable instead of a buffer shared by the process. The constructor
// stores this function in m_clock, which OnBnClickedBtnCut calls for the clip's name.
std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

// The id becomes both the control id and the object name, so a widget can be found by either. The
// parent owns the widget and deletes it.
template <class T>
T* Child(QWidget* parent, int id, const QRect& place) {
  auto* w = new T(parent);
  kavo::SetDlgCtrlID(w, id);
  w->setObjectName(QString::number(id));
  w->setGeometry(place);
  return w;
}

QLabel* Text(QWidget* parent, UINT stringId, const QRect& place) {
  auto* label = new QLabel(LoadString(stringId), parent);
  label->setGeometry(place);
  return label;
}

// A label, a read-only path and its "..." button on the group's first row.
QPushButton* PathRow(QWidget* group, UINT label, int editId, int buttonId, QLineEdit** edit) {
  Text(group, label, QRect(10, 24, 80, 22));
  *edit = Child<QLineEdit>(group, editId, QRect(92, 24, 300, 22));
  (*edit)->setReadOnly(true);
  auto* pick = Child<QPushButton>(group, buttonId, QRect(398, 24, 32, 22));
  pick->setText("...");
  return pick;
}

// Seconds since midnight, the unit of m_length: 01:02:03 gives 3723.
int SecondsOf(const QTimeEdit* e) {
  const QTime t = e->time();
  return t.hour() * 3600 + t.minute() * 60 + t.second();
}

}  // namespace

// The rows are children of their group boxes, so their coordinates count from the group's corner
// and not from the dialog's.
CCropDlg::CCropDlg(QWidget* parent) : QDialog(parent), m_clock(LocalNow) {
  setObjectName("CCropDlg");
  setWindowTitle(LoadString(1531));
  setFixedSize(460, 290);
  auto* source = new QGroupBox(LoadString(1532), this);
  source->setGeometry(10, 8, 440, 88);
  QPushButton* pickSource = PathRow(source, 1533, IDC_EDIT_SOURCE, IDC_BTN_SOURCE, &m_sourceEdit);
  Text(source, 1534, QRect(10, 56, 80, 22));
  m_lengthText = Child<QLabel>(source, IDC_LENGTH, QRect(92, 56, 120, 22));

  auto* target = new QGroupBox(LoadString(1535), this);
  target->setGeometry(10, 104, 440, 130);
  QPushButton* pickFolder = PathRow(target, 1536, IDC_EDIT_FOLDER, IDC_BTN_FOLDER, &m_folderEdit);
  Text(target, 1537, QRect(10, 60, 80, 22));
  m_start = Child<QTimeEdit>(target, IDC_TIME_START, QRect(92, 60, 110, 22));
  Text(target, 1538, QRect(10, 94, 80, 22));
  m_end = Child<QTimeEdit>(target, IDC_TIME_END, QRect(92, 94, 110, 22));
  for (QTimeEdit* t : {m_start, m_end}) {
    t->setDisplayFormat("HH:mm:ss");
    t->setTime(QTime(0, 0, 0));
  }

  auto* cut = Child<QPushButton>(this, IDC_BTN_CUT, QRect(250, 250, 95, 28));
  cut->setText(LoadString(1531));
  auto* cancel = Child<QPushButton>(this, 2, QRect(355, 250, 95, 28));
  cancel->setText(LoadString(222));
  connect(pickSource, &QPushButton::clicked, this, [this] { OnBnClickedBtnSource(); });
  connect(pickFolder, &QPushButton::clicked, this, [this] { OnBnClickedBtnFolder(); });
  connect(cut, &QPushButton::clicked, this, [this] { OnBnClickedBtnCut(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Just stores the path; the fields are filled at the first show. After that a new path set here
// needs LoadFile to become visible.
int CCropDlg::SetFilePath(const std::string& gbkPath) {
  if (gbkPath.empty()) return -1;
  m_source = gbkPath;  // kept whole: a cut path would name another file
  return 0;
}

void CCropDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event each time the dialog reappears, and loading again would overwrite the
  // range the operator has set.
  if (m_loaded) return;
  m_loaded = true;
  LoadFile();
}

void CCropDlg::LoadFile() {
  // Set here as well, so a load before the first show is not repeated by showEvent.
  m_loaded = true;
  if (m_source.empty()) return;
  m_sourceEdit->setText(kavo::FromGbk(m_source));
  // Cleared before the file is opened, so a source that cannot be read does not keep the previous
  // file's length.
  m_length = 0;
  const std::string folder = clipcut::FolderOf(m_source);
  if (folder.empty()) return;
  // The source's folder becomes the target even if the file then fails to open, and it replaces a
  // folder picked earlier.
  m_folder = folder;
  m_folderEdit->setText(kavo::FromGbk(m_folder));
  CReadAviFile reader;
  if (!reader.Open(m_source)) return;
  m_length = reader.GetTotalSeconds();
  reader.Close();
  m_lengthText->setText(QString::fromStdString(clipcut::LengthText(m_length)));
  // A length of a day or more cannot be a time of day: the end stops at its last second.
  const int end = std::min(m_length, 24 * 3600 - 1);
  m_end->setTime(QTime(end / 3600, end / 60 % 60, end % 60));
  m_start->setTime(QTime(0, 0, 0));
}

void CCropDlg::OnBnClickedBtnSource() {
  const QString chosen = kavo::ui::Pick(
      {kavo::ui::PickRequest::OpenFile, this, QString(), QStringLiteral("avi Files (*.avi)")});
  // An empty answer means the operator cancelled, so the current source stays loaded.
  if (chosen.isEmpty()) return;
  // LoadFile writes this text only after a successful open, so the old length must go first.
  m_lengthText->clear();
  m_source = kavo::ToGbk(chosen);
  LoadFile();
}

// The choice holds until another source is loaded, which sets the folder anew.
void CCropDlg::OnBnClickedBtnFolder() {
  const QString chosen = kavo::ui::Pick({kavo::ui::PickRequest::Folder, this, QString(), {}});
  if (chosen.isEmpty()) return;
  m_folder = kavo::ToGbk(chosen);
  m_folderEdit->setText(kavo::FromGbk(m_folder));
}

void CCropDlg::OnBnClickedBtnCut() {
  // The fields can hold times beyond the recording, so the range is limited by m_length before
  // use. An empty range or a missing folder ends the click without a message.
  const clipcut::Range range = clipcut::ClampRange(SecondsOf(m_start), SecondsOf(m_end), m_length);
  if (range.empty() || m_folder.empty()) return;
  const std::string clip = clipcut::ClipPath(m_folder, clipcut::ClipName(m_clock()));
  const clipcut::Result result = clipcut::CutClip(m_source, range, clip);
  // Emptied on failure, so m_lastClip does not go on naming an earlier clip.
  m_lastClip = result == clipcut::Result::Done ? clip : std::string();
  if (result == clipcut::Result::Done) Tell(LoadString(1502));
  // The operator is told why: the source (one still being recorded has no
  // index yet) or the clip's folder (full, not writable).
  else if (result == clipcut::Result::SourceRefused)
    Tell(LoadString(9351) + " " + LoadString(10081).arg(kavo::FromGbk(m_source)));
  else Tell(LoadString(9351) + " " + LoadString(10082).arg(kavo::FromGbk(m_folder)));
}

// The title is GBK text and needs converting, while `text` arrives as a ready QString.
void CCropDlg::Tell(const QString& text) {
  kavo::MsgBoxRequest request;
  request.parent = this;
  request.caption = kavo::FromGbk(g_strTitle);
  request.text = text;
  kavo::AskUser(request);
}
