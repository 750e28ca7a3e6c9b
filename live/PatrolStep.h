#pragma once
// One window's video tour and its once-a-second stepping, kept apart from
// the grid so the rule can be driven by a test's clock.
#include <functional>
#include <string>
#include <vector>

struct _RELK_DEV_ITEM;

struct _PATROL_ITEM {
  char szDevKey[256];
  int nStayTime;  // seconds
};

struct _PATROL_STATE {
  int bActive = 0;
  int nCount = 0;      // seconds on the current point
  int nStayTime = 0;   // dwell of the current point
  int nCurIndex = -1;  // -1 before the first point
  std::vector<_PATROL_ITEM> lstItem;
};

// One second of a running tour: the first point is the first online item;
// later, after nStayTime seconds, the next online item (wrapping, each item
// tried once). Returns the index of the point that became current, or -1
// when the picture stays.
int StepPatrol(_PATROL_STATE& state, const std::function<bool(const char* key)>& online);

// Tour key grammar: a key is local when it has no colon (one in first place
// counts as none), or when its tail after the last colon names an NVR
// channel and its head holds no colon; every other key is a platform key.
bool IsLocalPatrolKey(const char* key, const std::function<bool(const std::string& tail)>& isNvrChannelName);

// The tour key of a platform item: "MAC:IP:name" for a recorder's channel
// (type 4), "MAC:name" for the others.
std::string PlatformPatrolKey(const _RELK_DEV_ITEM& item);

// The tour name of window `index` on screen `screenName`: "Player-3" for index 2.
bool PatrolNameMatches(const char* decodeName, const char* screenName, int index);

// The platform channel of a key's tail: the number after its last "-" for
// item types 0 and 4, else 0.
int PatrolPlatformChannel(const std::string& tail, int itemType);
