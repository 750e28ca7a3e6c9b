/*
 * Keeps one open episode of trouble per key, so that a lasting trouble is reported when it begins
 * and when it ends, not at each try. Begin stores the kind and path, from which End later finds
 * the matching words; in between, Find reads the episode and Retried renews its time. Nothing here
 * takes a lock, so calls from several threads need one around them.
 */
#include "recording/RecordTroubles.h"

#include "core/Log.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

// The operator's texts, and the log's, of an episode's beginning.
struct Wording {
  unsigned begun, over;  // string ids; 0: nothing to say
  const char* logBegun;
  const char* logOver;
};

// The number of %s must fit the arguments Begin and End pass: the begun line takes the path alone
// for kPathMissing and subject and path for the others, the over line always takes one text. The
// formats are chosen at run time, so a mismatch is easy to miss.
Wording WordingOf(CRecordTroubles::Kind kind) {
  switch (kind) {
    case CRecordTroubles::Kind::kPathMissing:
      return {9760, 9761,
              "CRecSchemeManager: the storage path %s does not exist (a disk not mounted?), recording waits",
              "CRecSchemeManager: the storage path %s is there again, recording resumes"};
    case CRecordTroubles::Kind::kWriteFailed:
      return {9762, 9763, "CRecSchemeManager: DevName=%s, writing to %s failed, the recording ended",
              "CRecSchemeManager: DevName=%s, recording resumed"};
    case CRecordTroubles::Kind::kStartFailed:
      return {9764, 9763, "CRecSchemeManager: DevName=%s, the recording cannot start in %s",
              "CRecSchemeManager: DevName=%s, recording resumed"};
    case CRecordTroubles::Kind::kStrategyOff:
      return {9765, 0, "CRecSchemeManager: strategy %s switched off, its storage paths are full (%s)", nullptr};
  }
  return {0, 0, nullptr, nullptr};
}

bool NamesPathFirst(CRecordTroubles::Kind kind) { return kind == CRecordTroubles::Kind::kPathMissing; }

}  // namespace

bool CRecordTroubles::Begin(const std::string& key, Kind kind, const std::string& subject, const std::string& path,
                            long long nowSeconds) {
  // An open episode keeps its first kind, path and time, even when the new trouble under this key
  // is of another kind. False tells the caller that nothing was reported.
  if (m_episodes.count(key)) return false;
  m_episodes[key] = Episode{kind, path, nowSeconds};
  const Wording w = WordingOf(kind);
  if (NamesPathFirst(kind)) WriteLog(3, w.logBegun, path.c_str());
  else WriteLog(3, w.logBegun, subject.c_str(), path.c_str());
  if (m_tell && w.begun) {
    QString text = LoadString(w.begun);
    // The two-text arg fills both places in one go, so a device name that itself contains "%2" is
    // not filled in a second time.
    text = NamesPathFirst(kind) ? text.arg(kavo::FromGbk(path)) : text.arg(kavo::FromGbk(subject), kavo::FromGbk(path));
    m_tell(text);
  }
  return true;
}

void CRecordTroubles::End(const std::string& key, const std::string& subject) {
  auto it = m_episodes.find(key);
  if (it == m_episodes.end()) return;
  // Copied because erasing destroys the entry, while its kind and path are still needed below.
  const Episode e = it->second;
  m_episodes.erase(it);
  const Wording w = WordingOf(e.kind);
  // A kind without an over line, such as kStrategyOff, ends silently, for the operator too.
  if (!w.logOver) return;
  if (NamesPathFirst(e.kind)) WriteLog(3, w.logOver, e.path.c_str());
  else WriteLog(3, w.logOver, subject.c_str());
  if (m_tell && w.over) m_tell(LoadString(w.over).arg(kavo::FromGbk(NamesPathFirst(e.kind) ? e.path : subject)));
}

// The pointer leads into the table and is good until End removes that key; do not keep it.
const CRecordTroubles::Episode* CRecordTroubles::Find(const std::string& key) const {
  auto it = m_episodes.find(key);
  return it == m_episodes.end() ? nullptr : &it->second;
}

// Moves the time alone and reports nothing. An unknown key is ignored, so no episode can begin
// here.
void CRecordTroubles::Retried(const std::string& key, long long nowSeconds) {
  auto it = m_episodes.find(key);
  if (it != m_episodes.end()) it->second.since = nowSeconds;
}
