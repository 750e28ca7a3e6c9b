/*
 * Validates the device add form and turns it into records ready to be connected and appended. A
 * check returns the number of the string to show, and its tests run in a fixed order, so the first
 * failure decides the message. The builders start from a zeroed record, copy the form into it and
 * then add what the device type needs. The duplicate checks read the global lists, but no function
 * here changes them.
 */
#include "devices/DevAddRules.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "devices/FoundDevRecords.h"
#include "sys/TextCodec.h"

// Text that does not start with a number gives 0, and "80a" gives 80, so a typing error is not
// reported here.
int PortValue(const std::string& text) { return std::atoi(text.c_str()); }
bool HasHash(const std::string& text) { return text.find('#') != std::string::npos; }

bool IsDevNameExist(const char* name) {
  for (const DevInfo& dev : g_lstDevInfo)
    if (std::strcmp(dev.DevName, name) == 0) return true;
  return false;
}

std::vector<std::pair<std::string, int>> SharedDeviceNames(const DevInfoList& devices) {
  // A set per name counts distinct ids, so several records of one device count once: "Gate" borne
  // by ids A, A and B is reported with 2.
  std::map<std::string, std::set<std::string>> idsByName;
  // Channels of recorders keep the recorder's default names: each shows
  // under its recorder and records into a folder named with its id.
  for (const DevInfo& dev : devices)
    if (dev.DevType != DEV_TYPE_NVR) idsByName[kavo::FieldText(dev.DevName)].insert(kavo::FieldText(dev.DevId));
  std::vector<std::pair<std::string, int>> shared;
  // The map is ordered by name, so the result is too.
  for (const auto& [name, ids] : idsByName)
    if (!name.empty() && ids.size() > 1) shared.emplace_back(name, int(ids.size()));
  return shared;
}

bool IsDevAddrExist(const char* address) {
  for (const DevInfo& dev : g_lstDevInfo)
    if (std::strcmp(dev.IPAddr, address) == 0) return true;
  return false;
}

std::string StoredPassword(const std::string& typed, const char* vendorNumber) {
  // Both a null and an empty vendor number keep the password as typed.
  return vendorNumber && vendorNumber[0] ? GetMd5String(typed) : typed;
}

const char* StreamResolution(int streamIndex) { return streamIndex == 0 ? "cif" : ""; }

int CheckLocalAdd(const DevForm& f) {
  if (f.group.empty() || f.name.empty() || f.address.empty() || f.login.empty() || f.address.size() >= 260) return 607;
  // Decoders and relay servers may leave the ports empty; every other type needs both.
  if (f.typeIndex != kTypeDecoder && f.typeIndex != kTypeVss && (f.videoPort.empty() || f.ptzPort.empty())) return 607;
  if (HasHash(f.name) || HasHash(f.address) || HasHash(f.login)) return 630;
  if (IsDevNameExist(f.name.c_str())) return 608;
  const int video = PortValue(f.videoPort), ptz = PortValue(f.ptzPort);
  // A device counts as listed only when address and both ports match, so two devices behind one
  // address pass if either port differs.
  for (const DevInfo& dev : g_lstDevInfo)
    if (f.address == dev.IPAddr && dev.VideoPort == video && dev.PtzPort == ptz) return 608;
  return 0;
}

// Leaves DevId alone, so a record that already has an identity keeps it when the form is applied;
// BuildLocalRecords sets the id for new records.
void ApplyDevForm(DevInfo& dev, const DevForm& f, const char* vendorNumber) {
  kavo::CopyField(dev.DevName, f.name);
  kavo::CopyField(dev.GroupName, f.group);
  kavo::CopyField(dev.IPAddr, f.address);
  // With this protocol the address text doubles as the serial; with the others DevSN keeps its
  // previous value.
  if (f.protocolIndex == VISIT_STREAM_NAME) kavo::CopyField(dev.DevSN, f.address);
  kavo::CopyField(dev.LoginName, f.login);
  kavo::CopyField(dev.LoginPsw, StoredPassword(f.password, vendorNumber));
  dev.VideoPort = PortValue(f.videoPort);
  dev.PtzPort = PortValue(f.ptzPort);
  dev.PtzAddr = PortValue(f.ptzAddr);
  dev.RtpOverRtsp = f.accessIndex;
  dev.VisitMod = f.protocolIndex;
  // The form's extra recorder type is folded into the ordinary NVR type, and VekNvr is what still
  // tells the two apart. It is written in both cases, so changing the type back clears it.
  dev.DevType = f.typeIndex == kTypeVekNvr ? DEV_TYPE_NVR : f.typeIndex;
  dev.VekNvr = f.typeIndex == kTypeVekNvr ? 1 : 0;
}

std::vector<DevInfo> BuildLocalRecords(const DevForm& f, const char* vendorNumber) {
  DevInfo dev = MakeZeroDevInfo();
  ApplyDevForm(dev, f, vendorNumber);
  // The name becomes the id, and it has to be in place before VideoServerStreams receives the
  // record.
  kavo::CopyField(dev.DevId, f.name);
  if (dev.DevType == DEV_TYPE_DVS) return VideoServerStreams(dev, f.name);
  // Decoders keep the empty resolution of the zeroed record.
  if (dev.DevType != DEV_TYPE_DECODER) {
    kavo::CopyField(dev.Resolution, StreamResolution(f.streamIndex));
    kavo::CopyField(dev.DefRes, StreamResolution(f.streamIndex));
  }
  if (dev.DevType == DEV_TYPE_NVR) dev.CfgPort = dev.PtzPort;
  return {dev};
}

bool VssNodeExists(const std::string& name, const std::string& address, int port) {
  // Either match is enough: the same name is refused even at another address, while the same
  // address with another port and name is accepted.
  for (const _VSS_NODE_INFO& node : g_lstVssNode)
    if ((address == node.IPAddr && node.nPort == port) || name == node.DevName) return true;
  return false;
}

_VSS_NODE_INFO BuildVssNode(const DevForm& f, intptr_t loginHandle) {
  _VSS_NODE_INFO node{};
  node.lLoginHandle = loginHandle;
  kavo::CopyField(node.DevName, f.name);
  kavo::CopyField(node.IPAddr, f.address);
  node.nPort = PortValue(f.videoPort);
  kavo::CopyField(node.LoginName, f.login);
  // Relay servers get the digest in every case, unlike StoredPassword, where it depends on the
  // vendor number.
  kavo::CopyField(node.Password, GetMd5String(f.password));
  node.pDevList = nullptr;
  return node;
}

std::string ResolveIpv4(const std::string& address) {
  in_addr parsed{};
  // A text that is already dotted IPv4 comes back unchanged, without a name lookup.
  if (inet_pton(AF_INET, address.c_str(), &parsed) == 1) return address;
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  // The address is held in network byte order, so b[0] is the leftmost number and no byte swap is
  // needed.
  const auto* b = reinterpret_cast<const unsigned char*>(&in->sin_addr);
  std::string dotted = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                       std::to_string(b[3]);
  // Must follow the building of the text, because b points into this result.
  freeaddrinfo(found);
  return dotted;
}

int CheckOnvifAdd(const DevForm& f) {
  if (f.group.empty() || f.name.empty() || f.address.empty() || f.login.empty()) return 613;
  // Stricter than CheckLocalAdd: the address alone makes a duplicate, whatever the ports. It also
  // serves as the id of the new record.
  if (IsDevNameExist(f.name.c_str()) || IsDevAddrExist(f.address.c_str())) return 608;
  return 0;
}

DevInfo OnvifCameraRecord(const std::string& name, const std::string& address, const std::string& group,
                          const std::string& login, const std::string& password, size_t recordCount) {
  DevInfo dev = MakeZeroDevInfo();
  kavo::CopyField(dev.DevId, address);
  kavo::CopyField(dev.DevName, name);
  kavo::CopyField(dev.GroupName, group);
  kavo::CopyField(dev.IPAddr, address);
  kavo::CopyField(dev.LoginName, login);
  // Stored as typed, since no vendor number plays a part for these cameras.
  kavo::CopyField(dev.LoginPsw, password);
  dev.PtzAddr = NextPtzAddr(recordCount);
  dev.RtpOverRtsp = 1;
  dev.VisitMod = VISIT_RTSP;
  dev.DevType = DEV_TYPE_IPC;
  dev.OnvifDev = 1;
  kavo::CopyField(dev.Resolution, "cif");
  kavo::CopyField(dev.DefRes, "cif");
  return dev;
}

DevInfo BuildOnvifRecord(const DevForm& f, size_t recordCount) {
  DevInfo dev = OnvifCameraRecord(f.name, f.address, f.group, f.login, f.password, recordCount);
  kavo::CopyField(dev.SearchInfo.szModel, "ONVIF_DEV");
  kavo::CopyField(dev.SearchInfo.szIP, f.address);
  kavo::CopyField(dev.SearchInfo.szLoginName, f.login);
  kavo::CopyField(dev.SearchInfo.szLoginPsw, f.password);
  dev.SearchInfo.nOnvif = 1;
  return dev;
}
