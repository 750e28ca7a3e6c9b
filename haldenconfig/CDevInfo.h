#pragma once
// One recorder or channel record of the container. The login part is kept
// whole (no cut to a field size), so a re-login goes to the same address with
// the same password however long they are.
#include <string>

#include "core/SecretMemory.h"

namespace halden {

// More channels than any recorder of the family has; a larger count from a
// peer is taken as this many.
constexpr int kMaxChannels = 256;
// The online map holds one character per channel for at most this many.
constexpr int kOnlineMapChannels = 63;

struct CDevInfo {
  std::string szAddress;  // address, or "p2p://" and the cloud id, as the host passed it
  int nPort = 0;
  std::string szUser;
  kavo::SecretString szPassword;  // out of core dumps, wiped when given back
  int nLoginHandle = 0;           // 0: not logged in
  int nPlayPort = 0;
  int nChannel = 0;       // channel records
  int nChannelCount = 0;  // the recorder record
  int nStreamFlag = 1;
  int nLoginState = 0;  // 1 online, -1 login failed, 0 unknown or offline
  int nPlayState = 0;   // 1 stopped, 2 data flowing
  int nStreamHandle = 0;
  std::string szOnlineMap;  // '1'/'0' per channel
  int nKind = 0;            // 1 recorder, 2 channel
};

// The key of channel `channel`'s record: "address:Channel_NN".
std::string ChannelKey(const std::string& address, int channel);

// The channel count of a status event's decimal text: a value that is not
// a plain non-negative number gives 0, a larger one than kMaxChannels gives
// kMaxChannels.
int ParseChannelCount(const std::string& text);
// The online map of `count` channels from a status event's text: character i
// is '1' when the text's character i is '1', else '0' (also past its end).
std::string OnlineMapFromText(const std::string& text, int count);

}  // namespace halden
