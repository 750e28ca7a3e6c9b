/*
 * Holds the checks and conversions behind a change of a device's network settings, without doing
 * any network traffic. Typed fields are checked for blanks and for subnet agreement, then turned
 * into octets and back into text for either a search block or an ONVIF request. Checks return 0 or
 * a string table id, and device results are mapped to such ids too. The block builders do not run
 * the checks themselves, so a caller has to do that first.
 */
#include "devices/NetChangeRules.h"

#include <QRegularExpression>
#include <QStringList>

#include "sdk/findra/IFindraCtrl.h"
#include "sdk/vistel/VistelErrors.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

Octets ReadOctets(const QString& text) {
  // Missing or empty parts stay 0 and parts after the fourth are ignored, so "10..5" reads as 10,
  // 0, 5, 0.
  Octets o{0, 0, 0, 0};
  const QStringList parts = text.split('.');
  for (int i = 0; i < 4 && i < parts.size(); ++i) o[i] = parts[i].toInt();
  return o;
}

std::string OctetsText(const Octets& o) {
  return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." + std::to_string(o[3]);
}

bool IsIpFieldText(const QString& text) {
  // Empty parts pass because the text is tested while it is still being typed: "192.168." is
  // accepted, and so is an empty field. The 0 to 255 range is beyond the pattern and is tested
  // part by part below.
  static const QRegularExpression shape("^(\\d{0,3})(\\.\\d{0,3}){0,3}$");
  if (!shape.match(text).hasMatch()) return false;
  for (const QString& part : text.split('.'))
    if (!part.isEmpty() && part.toInt() > 255) return false;
  return true;
}

int CheckNetBlanks(const NetFields& f) {
  if (f.address.isEmpty()) return 618;
  if (f.mask.isEmpty()) return 619;
  if (f.gateway.isEmpty()) return 620;
  return 0;
}

int CheckNetSubnet(const NetFields& f) {
  const Octets a = ReadOctets(f.address), m = ReadOctets(f.mask), g = ReadOctets(f.gateway);
  for (int i = 0; i < 4; ++i)
    if ((g[i] & m[i]) != (a[i] & m[i])) return 623;
  return a[3] == 255 ? 623 : 0;
}

int CheckMakerDns(const NetFields& f) { return f.dns1.isEmpty() || f.dns2.isEmpty() ? 621 : 0; }

_FINDRA_DEV_INFO WithNetFields(const _FINDRA_DEV_INFO& block, const NetFields& f) {
  _FINDRA_DEV_INFO b = block;
  kavo::CopyField(b.szIP, OctetsText(ReadOctets(f.address)));
  kavo::CopyField(b.szGateway, OctetsText(ReadOctets(f.gateway)));
  kavo::CopyField(b.szNetMask, OctetsText(ReadOctets(f.mask)));
  kavo::CopyField(b.szDNS1, OctetsText(ReadOctets(f.dns1)));
  kavo::CopyField(b.szDNS2, OctetsText(ReadOctets(f.dns2)));
  return b;
}

OVF_NET_SETTINGS OnvifNetSettings(const NetFields& f) {
  OVF_NET_SETTINGS s{};
  kavo::CopyField(s.szIPAddr, OctetsText(ReadOctets(f.address)));
  kavo::CopyField(s.szNetMask, OctetsText(ReadOctets(f.mask)));
  kavo::CopyField(s.szGateway, OctetsText(ReadOctets(f.gateway)));
  const Octets dns = ReadOctets(f.dns1);
  // A blank DNS1 reads as four zeros, so szDNS then keeps the empty text it got from the zeroed
  // structure.
  if (dns[0] && dns[1] && dns[2] && dns[3]) kavo::CopyField(s.szDNS, OctetsText(dns));
  return s;
}

std::string GatewayOf(const std::string& address) {
  size_t dot = address.rfind('.');
  return dot == std::string::npos ? address : address.substr(0, dot + 1) + "1";
}

_FINDRA_DEV_INFO BatchMoved(const _FINDRA_DEV_INFO& block, const std::string& freeAddress) {
  _FINDRA_DEV_INFO b = block;
  // Only address, gateway and mask are replaced; the DNS texts and the rest of the block stay as
  // the search reported them.
  kavo::CopyField(b.szIP, freeAddress);
  kavo::CopyField(b.szGateway, GatewayOf(freeAddress));
  kavo::CopyField(b.szNetMask, "255.255.255.0");
  return b;
}

QString ModifyIpElapsedText(int seconds) { return QString("%1...%2s").arg(LoadString(1500)).arg(seconds); }

QString ModifyIpCounterText(int total, int done) {
  return QString("%1:%2  %3:%4").arg(LoadString(1501)).arg(total).arg(LoadString(1502)).arg(done);
}

unsigned FoundDevResultText(long findraResult, unsigned doneText) {
  switch (findraResult) {
    case FINDRA_OK: return doneText;
    case FINDRA_E_REFUSED: return 1904;   // "用户名或密码错误"
    case FINDRA_E_SETTINGS: return 9745;  // the device refused the settings
    default: return 9740;                 // the device did not answer
  }
}

unsigned OnvifNetChangeText(int vistelResult) {
  switch (vistelResult) {
    case vistel::kOvfOk: return 624;
    case vistel::kOvfAuth: return 1904;
    case vistel::kOvfHttp:
    case vistel::kOvfFault: return 9745;
    default: return 9740;
  }
}
