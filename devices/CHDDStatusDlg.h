#pragma once
// The disk status box: the computer's mounted file systems with their free
// and total space, so the operator can choose storage paths for recording.
// Reads nothing of the program's data and changes nothing.
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "sys/WinTypes.h"

class CReportCtrl;
class QPushButton;

// One mounted file system.
struct HDDSpaceInfo {
  char szRoot[256];  // the mount point (a drive letter's text elsewhere)
  uint64_t nFreeBytesToCaller;
  uint64_t nTotalBytes;
  uint64_t nTotalFreeBytes;
};

// Empties `out` and lists the mounts of `mountsFile` that hold real
// storage: pseudo file systems, those whose space cannot be read and those
// of size 0 are left out. Returns 1.
int GetDiskSpaceList(std::vector<HDDSpaceInfo>& out, const char* mountsFile = "/proc/self/mounts");
// The size in GiB with one decimal, truncated: "500", "465.7", "0".
int FormatDiskSize(uint64_t bytes, char* text);

class CHDDStatusDlg : public QDialog {
 public:
  enum { IDD = 372, IDC_LIST_HDD = 1488 };
  explicit CHDDStatusDlg(QWidget* parent = nullptr);

  int FillDiskList(const std::vector<HDDSpaceInfo>& disks);
  CReportCtrl* List() const { return m_list; }

 protected:
  BOOL OnInitDialog();

 private:
  CReportCtrl* m_list;
  QPushButton* m_ok;
};
