/*
 * Turns a cloud platform reply into an ordered list of steps that a caller can inspect before it
 * commits anything. The parsed reply is walked item by item: each item with an address is checked
 * against the global device list and the steps built so far, then expanded into its records.
 * Nothing here writes to the global list, so dropping the result undoes the whole attempt.
 */
#include "devices/CloudDevReply.h"

#include <cstring>
#include <list>

#include "core/GlobalLists.h"
#include "sdk/cloud/CloudDevRecords.h"
#include "sdk/cloud/CloudReply.h"
#include "sys/TextCodec.h"

namespace {

// Looking at the first record of an earlier step is enough, because DeviceRecords puts the device
// itself there and its channels behind it.
bool SerialListed(const std::string& serial, const std::string& replacedDevId,
                  const std::vector<CloudReplyStep>& earlier) {
  for (const CloudReplyStep& step : earlier)
    if (!step.records.empty() && serial == step.records.front().DevSN) return true;
  for (const DevInfo& dev : g_lstDevInfo) {
    // Only a platform record of the replaced id is passed over; a local record with that same id
    // still counts as a duplicate.
    if (dev.nPltDev && !replacedDevId.empty() && replacedDevId == dev.DevId) continue;
    if (serial == dev.DevSN) return true;
  }
  return false;
}

std::vector<DevInfo> DeviceRecords(const CloudDevItem& item, const CloudAddInput& in) {
  DevInfo dev = CloudDevRecord(item);
  kavo::CopyField(dev.LoginName, in.user);
  kavo::CopyField(dev.LoginPsw, in.password);
  kavo::CopyField(dev.GroupName, in.group);
  kavo::CopyField(dev.DevDomainName, in.idText);
  DevInfoList records{dev};
  if (dev.DevType == DEV_TYPE_NVR) AppendCloudChannels(dev, item.channelState, records);
  return {records.begin(), records.end()};
}

CloudReplyStep Step(CloudReplyStep::Kind kind, int err = 0) {
  CloudReplyStep step;
  step.kind = kind;
  step.err = err;
  return step;
}

}  // namespace

std::vector<CloudReplyStep> ParseCloudDevReply(const std::string& xml, const CloudAddInput& input,
                                               const std::string& replacedDevId) {
  std::vector<CloudReplyStep> steps;
  const CloudReply reply = ParseCloudReply(xml);
  if (!reply.hasRoot) {
    // The error code stays 0 here, which is how callers tell an unreadable reply from a platform
    // error.
    steps.push_back(Step(CloudReplyStep::kError));
    return steps;
  }
  for (const CloudDevItem& item : reply.devices) {
    if (item.devIp.empty()) continue;
    if (SerialListed(item.devSn, replacedDevId, steps)) {
      steps.push_back(Step(CloudReplyStep::kDuplicate));
      return steps;
    }
    CloudReplyStep step;
    step.records = DeviceRecords(item, input);
    steps.push_back(std::move(step));
  }
  // Reached only when no duplicate ended the walk. Two usable devices plus a non-zero result give
  // device, device, error, so the caller still receives both devices.
  if (reply.err != 0) steps.push_back(Step(CloudReplyStep::kError, reply.err));
  return steps;
}

std::string CloudLoginStreamUrl(const DevInfo& dev) {
  std::string url = std::string("p2p://") + dev.DevId + "@" + dev.p2pSvr + "/mpeg4cif#" + dev.p2pSvrList;
  // Only recorders get the channel suffix: channel 0 ends in "-0", channel 3 in "-3".
  if (dev.DevType == DEV_TYPE_NVR) url += "-" + std::to_string(dev.CurNVRChannel);
  return url + "\r\nonlylogin=true";
}

std::string WithDefaultDomain(const std::string& idText, const std::string& domain) {
  return idText.find('.') == std::string::npos ? idText + "." + domain : idText;
}
