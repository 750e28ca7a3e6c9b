#pragma once
// Device records from the platform's device items, shared by the cloud
// login (which takes every device of the account) and the device page's
// cloud add (one device by id): type, address and ports, state, the
// peer-to-peer fields and an NVR's channel records. Login, group and
// domain are the caller's.
#include <list>
#include <string>

#include "core/Records.h"
#include "sdk/cloud/CloudReply.h"

// Most channels one recorder of the platform may bring (a peer-sent count
// beyond it is cut, so a bad reply cannot exhaust memory).
constexpr int kMaxCloudNvrChannels = 256;
// Characters of the channel-state text that count.
constexpr size_t kMaxCloudChannelState = 64;

// 100 IPC; 200, 201 and 400 NVR; anything else a video server.
int CloudDevType(int platformType);
// The record of one device item; its login, group and DevDomainName stay empty.
DevInfo CloudDevRecord(const CloudDevItem& item);
// The channel records of a recorder, "Channel-1" on; a channel is online
// when its character of `state` is 1.
void AppendCloudChannels(const DevInfo& nvr, std::string state, DevInfoList& out);
