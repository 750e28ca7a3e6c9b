#pragma once
// The clip cutter: a modal dialog that cuts a range of whole seconds out of
// a local AVI recording into "crop_<date>_<time>.avi" in a chosen folder.
// The cut itself is ClipCutter's; the dialog gathers the file, the folder
// and the two times, and tells the operator whether the clip was made.
#include <QDialog>

#include <ctime>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QTimeEdit;

class CCropDlg : public QDialog {
 public:
  enum {
    IDD = 373,
    IDC_EDIT_SOURCE = 1048,
    IDC_EDIT_FOLDER = 1049,
    IDC_LENGTH = 1495,
    IDC_TIME_START = 1441,
    IDC_TIME_END = 1446,
    IDC_BTN_SOURCE = 1490,
    IDC_BTN_FOLDER = 1491,
    IDC_BTN_CUT = 1492,
  };
  explicit CCropDlg(QWidget* parent = nullptr);

  // Before the dialog shows: a non-empty path becomes the source (0); an
  // empty one gives -1 and changes nothing.
  int SetFilePath(const std::string& gbkPath);
  void LoadFile();
  void OnBnClickedBtnSource();
  void OnBnClickedBtnFolder();
  void OnBnClickedBtnCut();

  // The local time a clip is named by (tests fix it).
  void SetClock(std::function<std::tm()> clock) { m_clock = std::move(clock); }

  const std::string& Source() const { return m_source; }
  const std::string& Folder() const { return m_folder; }
  int Length() const { return m_length; }
  QTimeEdit* StartEdit() const { return m_start; }
  QTimeEdit* EndEdit() const { return m_end; }
  QLabel* LengthLabel() const { return m_lengthText; }
  // The clip the last cut wrote ("" when it wrote none).
  const std::string& LastClip() const { return m_lastClip; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Tell(const QString& text);

  std::string m_source;  // GBK
  std::string m_folder;  // GBK
  int m_length = 0;
  std::string m_lastClip;
  bool m_loaded = false;
  QLineEdit* m_sourceEdit;
  QLineEdit* m_folderEdit;
  QLabel* m_lengthText;
  QTimeEdit* m_start;
  QTimeEdit* m_end;
  std::function<std::tm()> m_clock;
};
