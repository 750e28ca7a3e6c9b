/*
 * Steps a video tour by one tick per call and interprets the keys and names that tours use. The
 * stepping keeps all its progress in the caller's state and asks the callback which items are
 * online, so it needs no clock of its own. The key and name helpers are pure string rules.
 */
#include "live/PatrolStep.h"

#include <cstdlib>
#include <cstring>

#include "live/VssDevInfo.h"

namespace {

int BecomeCurrent(_PATROL_STATE& s, int index) {
  s.nCurIndex = index;
  s.nStayTime = s.lstItem[static_cast<size_t>(index)].nStayTime;
  return index;
}

}  // namespace

int StepPatrol(_PATROL_STATE& s, const std::function<bool(const char*)>& online) {
  if (!s.bActive || s.lstItem.empty()) return -1;
  const int n = static_cast<int>(s.lstItem.size());
  if (s.nCurIndex < 0) {
    for (int i = 0; i < n; ++i)
      if (online(s.lstItem[static_cast<size_t>(i)].szDevKey)) return BecomeCurrent(s, i);
    return -1;
  }
  // With a dwell of 5, the fifth tick on a point looks for the next one.
  ++s.nCount;
  if (s.nCount < s.nStayTime) return -1;
  // The current item is tried last, so a lone online item becomes current again. If none is
  // online, the index comes full circle and a new dwell starts.
  for (int tries = 0; tries < n; ++tries) {
    s.nCurIndex = (s.nCurIndex + 1) % n;
    s.nCount = 0;
    if (online(s.lstItem[static_cast<size_t>(s.nCurIndex)].szDevKey)) return BecomeCurrent(s, s.nCurIndex);
  }
  return -1;
}

bool IsLocalPatrolKey(const char* key, const std::function<bool(const std::string&)>& isNvrChannelName) {
  const char* colon = std::strrchr(key, ':');
  if (!colon || colon == key) return true;
  const std::string head(key, static_cast<size_t>(colon - key));
  return head.find(':') == std::string::npos && isNvrChannelName(colon + 1);
}

bool PatrolNameMatches(const char* decodeName, const char* screenName, int index) {
  const char* dash = std::strchr(decodeName, '-');
  if (!dash) return false;
  if (std::string(decodeName, static_cast<size_t>(dash - decodeName)) != screenName) return false;
  const char* digits = dash + 1;
  if (!*digits) return false;
  for (const char* p = digits; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  // At most three digits keeps atoi in range; leading zeros pass, so "Player-03" also fits index
  // 2.
  return std::strlen(digits) <= 3 && std::atoi(digits) == index + 1;
}

int PatrolPlatformChannel(const std::string& tail, int itemType) {
  if (itemType != 0 && itemType != 4) return 0;
  const size_t dash = tail.rfind('-');
  return dash == std::string::npos ? 0 : std::atoi(tail.c_str() + dash + 1);
}

std::string PlatformPatrolKey(const _RELK_DEV_ITEM& item) {
  return item.nType == 4 ? std::string(item.szMac) + ":" + item.szIP + ":" + item.szName
                         : std::string(item.szMac) + ":" + item.szName;
}
