#pragma once
// The recorder's answers to the record schedule, disk and maintenance pages,
// read into plain records (no widgets), so that the pages only show them and
// a fuzzer can drive every byte. All input is the peer's: sizes are bounded
// and nothing recurses.
#include <cstddef>
#include <string>
#include <vector>

namespace halden {

// One channel's schedule as the recorder gave it.
struct _RecordInfo {
  int ID = 0;
  std::string Schedule;  // at most kScheduleKept characters
  static constexpr size_t kScheduleKept = 399;
};

// One disk as the recorder listed it.
struct _StorageDevInfo {
  int nDevIndex = 0;
  int nVerifyMark = 0;
  std::string strName;  // at most kNameKept characters
  int nMounted = 0;
  int nTotal = 0;
  int nUsed = 0;
  int nStatus = 0;
  static constexpr size_t kNameKept = 63;
};

// A disk's row: the record and the texts shown as received (GBK bytes).
struct DiskRow {
  _StorageDevInfo disk;
  std::string name, used, total;
  bool hasStatus = false, hasMounted = false;
};

// The timed-reboot rule: the list entry (kKeep: unchanged, -1: none) and
// the time when one was given.
struct RebootRule {
  static constexpr int kKeep = -2;
  int entry = kKeep;
  bool hasTime = false;
  int hour = 0, minute = 0;
};

// The childless elements under the root, in order; false when the text is
// not a document with a root.
bool ParseRecordAnswer(const std::string& text, std::vector<_RecordInfo>& records);
bool ParseDiskAnswer(const std::string& text, std::vector<DiskRow>& rows);
// The policy of a childless root; false otherwise.
bool ParsePolicyAnswer(const std::string& text, int& policy);
// The rule of a childless root; false otherwise.
bool ParseRebootRule(const std::string& text, RebootRule& rule);

}  // namespace halden
