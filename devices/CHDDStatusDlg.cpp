/*
 * Reads the system's mount table, keeps the file systems with real storage and shows them in a
 * grid with free and total size. The constructor does all the work: it builds the controls, then
 * OnInitDialog gathers the disks through GetDiskSpaceList and passes them to FillDiskList, which
 * turns bytes into GiB text. The figures are taken once, so a new box is needed to see later
 * changes.
 */
#include "devices/CHDDStatusDlg.h"

#include <mntent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <QPushButton>

#include <cstdio>
#include <set>

#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CReportCtrl.h"
#include "ui/WinStyles.h"

namespace {

// File systems that hold no storage an operator could record to.
bool IsPseudoFileSystem(const std::string& type) {
  static const std::set<std::string> pseudo = {"proc",    "sysfs",      "cgroup",   "cgroup2",     "devtmpfs",
                                               "devpts",  "tmpfs",      "ramfs",    "mqueue",      "securityfs",
                                               "debugfs", "tracefs",    "pstore",   "bpf",         "configfs",
                                               "fusectl", "hugetlbfs",  "autofs",   "binfmt_misc", "efivarfs",
                                               "nsfs",    "rpc_pipefs", "selinuxfs"};
  return pseudo.count(type) != 0;
}

}  // namespace

int GetDiskSpaceList(std::vector<HDDSpaceInfo>& out, const char* mountsFile) {
  out.clear();
  FILE* mounts = setmntent(mountsFile, "r");
  // An unreadable mount table also returns 1, so callers can tell it just by the empty list.
  if (!mounts) return 1;
  // A file system mounted a second time (a bind mount) is one disk: repeats
  // are told by the device that holds the folder, not by the folder's name.
  std::set<dev_t> seen;
  mntent entry;
  // The strings in `entry` point into this buffer and are overwritten by the next read, hence the
  // copy into `info`.
  char buf[4096];
  while (getmntent_r(mounts, &entry, buf, sizeof buf)) {
    if (IsPseudoFileSystem(entry.mnt_type)) continue;
    struct stat where;
    struct statvfs st;
    if (stat(entry.mnt_dir, &where) != 0 || statvfs(entry.mnt_dir, &st) != 0 || st.f_blocks == 0) continue;
    // The insert fails for a device already seen, so the first mount point in the table is the one
    // listed.
    if (!seen.insert(where.st_dev).second) continue;
    HDDSpaceInfo info{};
    kavo::CopyField(info.szRoot, kavo::Utf8ToGbk(entry.mnt_dir));
    info.nTotalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    // f_bavail leaves out the blocks reserved for the superuser, while f_bfree below includes
    // them. Both count in units of f_frsize, and the cast keeps the product in 64 bits.
    info.nFreeBytesToCaller = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    info.nTotalFreeBytes = static_cast<uint64_t>(st.f_bfree) * st.f_frsize;
    out.push_back(info);
  }
  endmntent(mounts);
  return 1;
}

int FormatDiskSize(uint64_t bytes, char* text) {
  const float gib = static_cast<float>(bytes) / 1024 / 1024 / 1024;
  // The cast cuts off and does not round: 500107862016 bytes are about 465.76 GiB, which gives
  // 4657 tenths and "465.7". A whole number such as 5000 tenths is written without the decimal, as
  // "500".
  const int tenths = static_cast<int>(gib * 10);
  if (tenths % 10 == 0) std::sprintf(text, "%d", tenths / 10);
  else std::sprintf(text, "%d.%d", tenths / 10, tenths % 10);
  return 0;
}

CHDDStatusDlg::CHDDStatusDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(530, 330);
  m_list = new CReportCtrl(this);
  kavo::SetDlgCtrlID(m_list, IDC_LIST_HDD);
  m_list->setGeometry(10, 10, 510, 270);
  m_ok = new QPushButton(this);
  kavo::SetDlgCtrlID(m_ok, kavo::ui::IDOK);
  m_ok->setGeometry(440, 290, 80, 28);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  // Must come last, since it uses both m_list and m_ok.
  OnInitDialog();
}

BOOL CHDDStatusDlg::OnInitDialog() {
  setWindowTitle(LoadString(1526));
  m_ok->setText(LoadString(850));
  m_list->SetExStyle(kavo::ui::LVS_EX_GRIDLINES | kavo::ui::LVS_EX_FULLROWSELECT);
  m_list->ShowGridLines(TRUE);
  // A mount point is a path, longer than the two sizes beside it.
  m_list->AddColumn(0, LoadString(1528), kavo::ui::LVCFMT_CENTER, 240);
  m_list->AddColumn(1, LoadString(1529), kavo::ui::LVCFMT_CENTER, 130);
  m_list->AddColumn(2, LoadString(1530), kavo::ui::LVCFMT_CENTER, 130);
  std::vector<HDDSpaceInfo> disks;
  GetDiskSpaceList(disks);
  FillDiskList(disks);
  // Switched on after filling, because FillDiskList addresses cells by row number and a sorted
  // list could move a row before its sizes are set.
  m_list->setSortingEnabled(true);
  return TRUE;
}

int CHDDStatusDlg::FillDiskList(const std::vector<HDDSpaceInfo>& disks) {
  int row = 0;
  for (const HDDSpaceInfo& d : disks) {
    char free[32], total[32];
    // Shows the space an ordinary user can still write, not the larger figure with the reserved
    // blocks.
    FormatDiskSize(d.nFreeBytesToCaller, free);
    FormatDiskSize(d.nTotalBytes, total);
    m_list->AddRow(row, kavo::FromGbk(d.szRoot));
    m_list->SetCellText(row, 1, free);
    m_list->SetCellText(row, 2, total);
    ++row;
  }
  return 0;
}
