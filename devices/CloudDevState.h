#pragma once
// The texts and replies of the device connections: the login-only stream
// address of peer-to-peer devices, the platform host of a device, and the
// cloud platform's device-state reply applied to the poll copies.
#include <list>
#include <string>

#include "core/Records.h"

// "p2p://<DevId>@<p2pSvr>/mpeg4cif#<p2pSvrList>\r\nonlylogin=true" for a
// camera, the same with "-0" after the server list for an NVR record itself;
// empty for every other record.
std::string P2pLoginUrl(const DevInfo& dev);

// The text after the first '.' of DevDomainName, or all of it without a dot.
std::string PlatformHost(const char* domainName);

// The error value of a device the platform does not list.
constexpr int kCloudErrNoDevice = -8378952;
// The most channels a recorder has (a cloud reply's NvrChannelState holds 127
// states); a device reporting more is refused.
constexpr int kMaxNvrChannels = 128;

// Applies a getdevinfo reply to `copy` and, for an NVR, its channel states to
// the channel copies in `poll` (DevType 4, same DevId, channel 1..count).
// False when the text is not XML (nothing changes).
bool ApplyCloudDevState(const char* reply, DevInfo& copy, DevInfoList& poll);

// The state of channel c (1-based) in a state text: its c-th character as a
// digit; 0 when the text is shorter or the character is not a digit.
int ChannelStateAt(const char* states, int channel);
