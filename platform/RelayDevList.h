#pragma once
// The relay platform's device lists, both ways: the list this client serves
// to its peers (its own devices and the servers it is logged into, with their
// items below them), the peer check, and the merge of a list a relay server
// sent. A list from a server is outside input: every text is cut to its
// field, a list whose server nodes form a cycle is refused, and no walk over
// it goes deeper or writes further than the list allows.
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "core/Records.h"
#include "live/VssDevInfo.h"
#include "sys/WinTypes.h"

namespace kavo::relay {

// "MAC:address" split at the first ':'. A key without one, or with it first,
// leaves both parts empty (false).
bool SplitDevKey(const char* key, std::string& mac, std::string& ip);
std::string DevKey(const _RELK_DEV_ITEM& item);  // "%s:%s" of szMac and szIP

// The number after the last '-' of a name ("Channel-3" -> 3); 0 without one.
int NumberAfterLastDash(const char* name);

// True when a server's list holds a server node at the top level: serving
// then would build chains of relays, so every peer is refused.
bool IsVssTreeTooDeep(const std::list<_VSS_DEV_INFO>& list, int parentId, int& counter);

// 0 accepts the peer, 1 refuses it: user names and digests compared without
// case (the digests in constant time), after the tree check of every server.
// The first logged-in server whose list holds a server of its own at the top
// level: a peer served through it would make a chain longer than one
// relaying server (or close a loop). Null when there is none.
const _VSS_NODE_INFO* ServerServingAChain(const VssNodeList& servers);
LRESULT CheckPeerUser(const char* peerUser, const char* peerDigest, const char* curUser, const char* curDigest,
                      const VssNodeList& servers);

// The served list: count records, filled as far as reachable, the rest zero.
// `scheduledRecording` tells whether a device records by schedule now.
std::vector<_RELK_DEV_ITEM> BuildServedList(const DevInfoList& devices, const VssNodeList& servers,
                                            const char* localMac,
                                            const std::function<bool(const DevInfo&)>& scheduledRecording);

// Cuts every text of an item from the wire to its field.
void TerminateItem(_RELK_DEV_ITEM& item);
// False when the server nodes of the list form a cycle or duplicate ids.
bool IsAcyclicList(const _RELK_DEV_ITEM* items, int count);

// True when a received item is to be left out (own device, listed by another
// server, or on a local-network server a local device of that address).
bool IsRemoteDevKnown(const char* ip, const char* mac, intptr_t loginId, bool bLocal, const char* localMac,
                      const VssNodeList& servers, const DevInfoList& devices);

// Merges a received list into the server's. Old entries shown in a window
// that have no partner any more go to `stopWatch` before the old list is
// deleted. Returns true when this was the server's first list.
bool MergeRemoteList(_VSS_NODE_INFO& server, const _RELK_DEV_ITEM* items, int count, bool bLocal, const char* localMac,
                     const VssNodeList& servers, const DevInfoList& devices,
                     const std::function<void(_VSS_DEV_INFO&)>& stopWatch);

// A server's state report applied to an entry's state; `stopWindow` is set
// when a shown entry went offline. Returns false when nothing changed.
bool ApplyRemoteState(int reported, int& state, bool& stopWindow);

}  // namespace kavo::relay
