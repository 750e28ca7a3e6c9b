/*
 * Runs a cloud login in three steps that hand their data on by value: one fixes the request, one
 * exchanges bytes with the platform, and one parses the reply and applies it. The middle step
 * works only on the request and its own buffer, so it can run apart from the user interface.
 * Parsing fills a separate result, and the shared device list, strategies and rights change only
 * after the reply has been read and found accepted.
 */
#include "app/CloudLogin.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/RecInfoFile.h"
#include "core/SecretMemory.h"
#include "core/Settings.h"
#include "sdk/cloud/CloudAccount.h"
#include "sdk/cloud/CloudDevRecords.h"
#include "sdk/cloud/CloudReply.h"
#include "sdk/cloud/CloudSettings.h"
#include "sys/PeerCall.h"
#include "sys/TextCodec.h"

namespace {
bool SerialTaken(const DevInfoList& devices, const std::string& sn) {
  if (sn.empty()) return false;  // devices without a serial are all kept
  for (const DevInfo& d : devices)
    if (sn == d.DevSN) return true;
  return false;
}

// The base record comes first, since the copies below then set the login, group and domain fields
// on it. With a vendor number the password is stored hashed, otherwise as the platform sent it.
DevInfo MakeDevice(const CloudDevItem& item, const std::string& vendorNumber, const std::string& domain) {
  DevInfo dev = CloudDevRecord(item);
  kavo::CopyField(dev.LoginName, item.loginUser);
  kavo::CopyField(dev.LoginPsw, vendorNumber.empty() ? item.loginPass : GetMd5String(item.loginPass));
  kavo::CopyField(dev.GroupName, "Default");
  kavo::CopyField(dev.DevDomainName, item.devId + "." + domain);
  return dev;
}

// One record per channel; an offline recorder has all its channels offline.
void AppendChannels(const DevInfo& nvr, const std::string& state, DevInfoList& out) {
  AppendCloudChannels(nvr, nvr.Online ? state : std::string(), out);
}

// Swaps the new device list in and reads the strategies again against it.
void ReplaceDevicesAndStrategies(DevInfoList& devices) {
  // Held across the swap and the reload, so a thread that takes the same lock can't see the new
  // devices beside the old strategies.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  g_lstDevInfo.swap(devices);
  // The list holds raw pointers and clear() frees none of them, so each scheme is deleted first.
  for (RecSchemeInfo* scheme : g_lstRecSchemeInfo) delete scheme;
  g_lstRecSchemeInfo.clear();
  LoadRecInfo();
}

void GrantAllRights() {
  for (int* right : {&g_nRightSurPTZ, &g_nRightAlarm, &g_nRightRecord, &g_nRightPTZ, &g_nRightUserManager,
                     &g_nRightHighLeve, &g_nRightTVWall})
    *right = 1;
}
}  // namespace

CloudLoginReply ParseCloudLoginReply(const std::string& text, const std::string& vendorNumber,
                                     const std::string& domain) {
  const CloudReply reply = ParseCloudReply(text);
  CloudLoginReply out;
  out.hasRoot = reply.hasRoot;
  out.err = reply.err;
  // A refused or unreadable reply returns with an empty device list; callers must look at hasRoot
  // and err before using it.
  if (!reply.hasRoot || reply.err != 0) return out;
  for (const CloudDevItem& item : reply.devices) {
    // An item without an address is skipped. Of several items with the same serial the first is
    // kept, and the later ones add neither a device nor channels.
    if (item.devIp.empty() || SerialTaken(out.devices, item.devSn)) continue;
    out.devices.push_back(MakeDevice(item, vendorNumber, domain));
    // A copy, so the channels are built from a record that does not sit in the list being
    // extended.
    const DevInfo nvr = out.devices.back();
    if (nvr.DevType == DEV_TYPE_NVR) AppendChannels(nvr, item.channelState, out.devices);
  }
  return out;
}

kavo::SecretString CloudPasswordDigest(const std::string& password) {
  if (password.size() == 32) return kavo::SecretString(password);
  std::string digest = GetMd5String(password);
  kavo::SecretString kept(digest);
  // Wiped only after the protected string has taken its copy; the plain text of the digest must
  // not stay behind in freed memory.
  kavo::WipeString(digest);
  return kept;
}

CloudLoginRequest BeginCloudLogin(const std::string& account, const std::string& password, const std::string& address) {
  CloudLoginRequest request;
  request.account = account;
  request.address = address;
  request.port = GetCloudSettings().port;
  request.digest = CloudPasswordDigest(password);
  kavo::CopyField(g_szLoginSvrAddr, address);
  kavo::CopyField(g_szCloudUser, account);
  // The digest is kept for the run, not the password as typed.
  kavo::CopyField(g_szCloudPassword, request.digest.view());
  return request;
}

CloudLoginAnswer ExchangeCloudLogin(const CloudLoginRequest& request) {
  // One byte more than the exchange may fill, so the reply is always terminated.
  std::vector<char> reply(kCloudReplyMax + 1, '\0');
  // The reply lists the devices with their passwords: wiped once read.
  const kavo::WipeBufferOnExit wipeReply(reply);
  // Goes in as the room available and is read afterwards as the number of bytes received.
  unsigned length = kCloudReplyMax;
  CloudLoginAnswer answer;
  answer.code = CloudLogin(request.address.c_str(), request.port, request.account.c_str(), request.digest.c_str(),
                           reply.data(), &length);
  if (answer.code == CLOUD_OK) answer.reply.assign(reply.data(), length);
  return answer;
}

CloudLoginOutcome FinishCloudLogin(const CloudLoginRequest& request, const CloudLoginAnswer& answer) {
  CloudLoginOutcome outcome;
  outcome.code = answer.code;
  if (answer.code != CLOUD_OK) {
    // The outcome keeps its initial kind, Failed, and nothing shared has changed yet.
    WriteLog(3, "CloudLogin: the exchange with %s:%d failed, code=%d", request.address.c_str(), request.port,
             answer.code);
    return outcome;
  }
  kavo::PeerSend("cloud", [] { CloudPostPhonePv(); });

  CloudLoginReply parsed = ParseCloudLoginReply(answer.reply, g_szVendorNumber, CloudDeviceDomain());
  if (!parsed.hasRoot) {
    WriteLog(3, "CloudLogin: the platform's reply is not XML (%zu bytes)", answer.reply.size());
    return outcome;
  }
  if (parsed.err != 0) {
    WriteLog(6, "CloudLogin: the platform refused the login, err=%d", parsed.err);
    outcome.kind = CloudLoginOutcome::Refused;
    outcome.code = parsed.err;
    return outcome;
  }
  // The swap leaves the former devices in parsed.devices, where they go when this function
  // returns. The count logged below is therefore taken from the global list.
  ReplaceDevicesAndStrategies(parsed.devices);
  // The name and digest stored here are what login::Verify compares against later.
  kavo::CopyField(g_szCurUserName, request.account);
  kavo::CopyField(g_szCurUserPwd, request.digest.view());
  GrantAllRights();
  outcome.kind = CloudLoginOutcome::Accepted;
  WriteLog(6, "CloudLogin: logged in, %zu device records", g_lstDevInfo.size());
  return outcome;
}
