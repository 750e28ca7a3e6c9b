/*
 * Turns a camera found by the ONVIF search into a connected, stored and monitored device record.
 * The service URL supplies the address, which is tested against the existing records before the
 * camera is contacted. The device query then doubles as the login test and is repeated with newly
 * typed logins while the camera refuses them. Only a successful query leads to a record, and its
 * reply supplies the video port. The remaining functions build the lines shown to the operator.
 */
#include "devices/OnvifFoundCamera.h"

#include <QStringList>
#include <QUrl>

#include <cstring>
#include <memory>

#include "core/DeviceBlocks.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/NetProbe.h"
#include "devices/COnvifMonitor.h"
#include "devices/DevAddRules.h"
#include "devices/DevLoginCheck.h"
#include "devices/DevRecordOps.h"
#include "sdk/vistel/IVistel.h"
#include "sdk/vistel/VistelErrors.h"
#include "sys/PeerCall.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

constexpr UINT kAddSuccessText = 609;   // "设备添加成功！"
constexpr UINT kWrongLoginText = 1904;  // "用户名或密码错误"
constexpr UINT kNoAnswerText = 9740;    // the camera did not answer
constexpr UINT kListedText = 1476;      // "该设备已添加！"

int PortOf(const char* url, int fallback) {
  const QUrl u(QString::fromLatin1(url));
  return u.isValid() ? u.port(fallback) : fallback;
}

}  // namespace

DevInfo FoundOnvifRecord(const std::string& address, const std::string& url, const std::string& group,
                         const std::string& user, const std::string& password, const OnvifDevInfoBlock& info,
                         size_t recordsBefore) {
  // The address is passed twice because it serves as both address and name of the record. The
  // SearchInfo block is filled with the same address, login and ports below, so both places have
  // to be changed together.
  DevInfo dev = OnvifCameraRecord(address, address, group, user, password, recordsBefore);
  kavo::CopyField(dev.OnvifSerAddr, url);
  kavo::CopyField(dev.SearchInfo.szModel, "ONVIF_DEV");
  kavo::CopyField(dev.SearchInfo.szIP, address);
  kavo::CopyField(dev.SearchInfo.szLoginName, user);
  kavo::CopyField(dev.SearchInfo.szLoginPsw, password);
  dev.SearchInfo.nOnvif = 1;
  dev.WebPort = PortOf(url.c_str(), 80);
  dev.SearchInfo.nWebPort = dev.WebPort;
  // Without a profile there is no stream address to read a port from, so the usual RTSP port 554
  // is used.
  dev.VideoPort = info.nProfileCount > 0 ? PortOf(info.profiles[0].szUri, 554) : 554;
  dev.SearchInfo.nVideoPort = dev.VideoPort;
  return dev;
}

OnvifFoundAdd AddFoundOnvifCamera(const std::string& url, const std::string& group, const std::string& user,
                                  const std::string& password, QWidget* parent) {
  char host[128] = {};
  GetHostFromUrl(url.c_str(), host, sizeof host);
  const std::string address = host;
  // The outcome starts as kNoAnswer, so the paths that return with that result set only the
  // failure text.
  OnvifFoundAdd add;
  // A result without a numeric address would make a record without
  // address, id or name.
  if (address.empty()) {
    WriteLog(6, "AddFoundOnvifCamera(): ONVIF result without an address skipped, %s", url.c_str());
    add.failure = kavo::FromGbk(url) + ": " + LoadString(kNoAnswerText);
    return add;
  }
  if (IsDevAddrExist(address.c_str())) {
    add.outcome = OnvifFoundAdd::kListed;
    add.failure = FoundDevLine(address, kListedText);
    return add;
  }
  // Working copies, so that a login typed at the prompt replaces the one tried here without
  // touching the caller's strings.
  std::string tryUser = user, tryPassword = password;
  auto info = std::make_unique<OnvifDevInfoBlock>();
  for (;;) {
    // The block is cleared before each attempt, so nothing left by a refused query can show up in
    // the record.
    std::memset(info.get(), 0, sizeof *info);
    // The camera may be slow or silent: the add waits for it, the interface goes on.
    const int result = kavo::AwaitPeer(
        [&] { return Vistel().GetDevInfo(url.c_str(), tryUser.c_str(), tryPassword.c_str(), info.get()); });
    if (result == vistel::kOvfOk) break;
    // Another login cannot help against errors other than a refusal, so these end the add without
    // asking the operator.
    if (result != vistel::kOvfAuth) {
      WriteLog(3, "AddFoundOnvifCamera(): %s did not answer (%d)", url.c_str(), result);
      add.failure = FoundDevLine(address, kNoAnswerText);
      return add;
    }
    WriteLog(3, "AddFoundOnvifCamera(): %s refused the login of user %s", url.c_str(), tryUser.c_str());
    if (!AskDevLogin(RefusedLoginPrompt(address), tryUser, tryPassword, parent)) {
      add.outcome = OnvifFoundAdd::kCancelled;
      add.failure = FoundDevLine(address, kWrongLoginText);
      return add;
    }
  }
  // The record gets the login that the camera accepted, which may differ from the one passed in.
  // The list size is taken before the append, as recordsBefore requires.
  DevInfo dev = FoundOnvifRecord(address, url, group, tryUser, tryPassword, *info, g_lstDevInfo.size());
  // The record is connected before it is appended, and registered with the ONVIF monitor last.
  ConnectNewRecord(dev, ConnectOptionsFor(dev), nullptr);
  AppendDevRecord(dev);
  AddOnvifDev(&dev);
  WriteLog(6, "AddFoundOnvifCamera(): added %s, service %s, video port %d, user %s", address.c_str(), url.c_str(),
           dev.VideoPort, tryUser.c_str());
  add.outcome = OnvifFoundAdd::kAdded;
  return add;
}

QString FoundDevLine(const std::string& address, unsigned text) {
  return kavo::FromGbk(address) + ": " + LoadString(text);
}

QString FoundAddSummary(bool added, const QStringList& failures) {
  QStringList lines;
  // The success line appears once however many cameras were added; with nothing added and no
  // failures the result is an empty string.
  if (added) lines << LoadString(kAddSuccessText);
  lines << failures;
  return lines.join('\n');
}
