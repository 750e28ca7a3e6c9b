#pragma once
// The rules of the camera network change and the batch address change:
// the address checks, the texts written into a found device's block, the
// ONVIF settings, and the addresses a batch change hands out.
#include <QString>

#include <array>
#include <string>
#include <vector>

#include "core/DeviceBlocks.h"
#include "core/NetProbe.h"
#include "sdk/vistel/Vistel.h"

// The five address fields of the page, as typed ("" when blank).
struct NetFields {
  QString address, mask, gateway, dns1, dns2;
};

// An address field read as four octets; a field left empty reads 0.
using Octets = std::array<int, 4>;
Octets ReadOctets(const QString& text);
std::string OctetsText(const Octets& o);  // "%d.%d.%d.%d"
// Whether a field's text can be an address field's content (up to four
// dot-separated numbers 0..255, parts may be empty while typing).
bool IsIpFieldText(const QString& text);

// 618, 619, 620 for a blank address, mask or gateway; else 0.
int CheckNetBlanks(const NetFields& f);
// 623 when the gateway is outside the address's subnet or the address ends
// in 255; else 0.
int CheckNetSubnet(const NetFields& f);
// 621 when DNS1 or DNS2 is blank (the maker's devices need both).
int CheckMakerDns(const NetFields& f);
// The block with the five settings written as dotted texts.
_FINDRA_DEV_INFO WithNetFields(const _FINDRA_DEV_INFO& block, const NetFields& f);
// The text of what a found device answered a network change or a restore
// (a result of the LAN search's requests): `doneText` when it took it.
unsigned FoundDevResultText(long findraResult, unsigned doneText);
// The text of what an ONVIF camera answered a network change (a Vistel
// result): 624 done, 1904 login refused, 9745 settings refused, 9740 no answer.
unsigned OnvifNetChangeText(int vistelResult);
// The ONVIF settings: address, mask and gateway; the DNS server only when
// all four DNS1 octets are non-zero.
OVF_NET_SETTINGS OnvifNetSettings(const NetFields& f);

// Batch address change: at most this many devices per run.
constexpr int kMaxBatchDevices = 253;
// The gateway of a free address: everything after its last dot becomes "1".
std::string GatewayOf(const std::string& address);
// The block of the i-th device moved to a free address.
_FINDRA_DEV_INFO BatchMoved(const _FINDRA_DEV_INFO& block, const std::string& freeAddress);
// "正在修改设备IP...Ns" and "总共:N  完成:k".
QString ModifyIpElapsedText(int seconds);
QString ModifyIpCounterText(int total, int done);
