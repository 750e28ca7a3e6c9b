// Fuzz body for the record schedule, disk and maintenance pages' answers:
// every reader takes the same bytes and must keep its bounds. Linked into
// halden_library_tests (seeds and their mutations) and, with the entry of
// FuzzSchedulePageAnswersMain.cpp, into the libFuzzer target halden_pages_fuzz.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "haldenconfig/PageAnswers.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

int HaldenPageAnswersFuzz(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<halden::_RecordInfo> records;
  if (halden::ParseRecordAnswer(text, records))
    for (const auto& r : records) Require(r.Schedule.size() <= halden::_RecordInfo::kScheduleKept);
  std::vector<halden::DiskRow> rows;
  if (halden::ParseDiskAnswer(text, rows))
    for (const auto& r : rows) Require(r.disk.strName.size() <= halden::_StorageDevInfo::kNameKept);
  int policy = 0;
  halden::ParsePolicyAnswer(text, policy);
  halden::RebootRule rule;
  if (halden::ParseRebootRule(text, rule)) {
    Require(rule.entry == halden::RebootRule::kKeep || (rule.entry >= -1 && rule.entry <= 8));
    Require(!rule.hasTime || (rule.hour >= 0 && rule.hour < 24 && rule.minute >= 0 && rule.minute < 60));
  }
  Require(records.size() <= size && rows.size() <= size);
  return 0;
}
