/*
 * Turns a block found by the LAN search into device records ready for the caller to connect and
 * store. FoundDevBase copies the block's fields, the caller adds login, group and PtzAddr, and
 * BuildFoundDevRecords then sets what depends on the model. The model is read from the block copy
 * inside the record, so that copy has to be filled before the last step.
 */
#include "devices/FoundDevRecords.h"

#include <cstring>

#include "sys/StringTable.h"
#include "sys/TextCodec.h"

const char kDecoderGroupName[] = "Decoder";

namespace {
constexpr int kFirstStreamString = 588;  // "Stream1" .. 592 "Stream5"
const char* const kStreamResolutions[5] = {"10", "20", "30", "40", "cif"};
}  // namespace

FoundModel ClassifyFoundModel(const char* model) {
  // A null model is treated as empty text, matches no row and ends as a camera.
  if (!model) model = "";
  if (std::strcmp(model, "Kelvar-40") == 0) return FoundModel::kVideoServer;
  if (std::strcmp(model, "Kelvar-D1") == 0) return FoundModel::kDecoder;
  if (std::strcmp(model, "Kelvar-M1") == 0) return FoundModel::kDecoderM;
  if (std::strcmp(model, "NVR") == 0) return FoundModel::kNvr;
  // Matches "NVR-" anywhere in the text, while the rows above need the whole text to be equal.
  if (std::strstr(model, "NVR-")) return FoundModel::kVekNvr;
  return FoundModel::kIpc;
}

int FoundModelDevType(FoundModel model) {
  switch (model) {
    case FoundModel::kVideoServer: return DEV_TYPE_DVS;
    case FoundModel::kDecoder: return DEV_TYPE_DECODER;
    case FoundModel::kDecoderM: return 5;
    case FoundModel::kNvr:
    // Both recorder models share this type; the VekNvr field set in BuildFoundDevRecords tells
    // them apart.
    case FoundModel::kVekNvr: return DEV_TYPE_NVR;
    case FoundModel::kIpc: break;
  }
  return DEV_TYPE_IPC;
}

// 254 records before give 255; 255 records before give 0.
int NextPtzAddr(size_t recordsBefore) { return recordsBefore + 1 > 255 ? 0 : static_cast<int>(recordsBefore + 1); }

DevInfo FoundDevBase(const _FINDRA_DEV_INFO& block, long index) {
  DevInfo dev = MakeZeroDevInfo();
  kavo::CopyField(dev.DevSN, block.szSerial);
  kavo::CopyField(dev.DevId, block.szIP);
  kavo::CopyField(dev.IPAddr, block.szIP);
  kavo::CopyField(dev.MACAddr, block.szMac);
  kavo::CopyField(dev.NetMask, block.szNetMask);
  kavo::CopyField(dev.GateWay, block.szGateway);
  kavo::CopyField(dev.DNS1, block.szDNS1);
  kavo::CopyField(dev.DNS2, block.szDNS2);
  kavo::CopyField(dev.Status, block.szStatus);
  dev.EnableDHCP = block.nDhcp;
  dev.Auth = block.nAuth;
  dev.VideoPort = block.nVideoPort;
  dev.PtzPort = block.nSecondPort;
  dev.WebPort = block.nWebPort;
  dev.RtpOverRtsp = 1;
  dev.SearchInfo = block;
  dev.SearchIndex = static_cast<int32_t>(index);
  return dev;
}

std::vector<DevInfo> VideoServerStreams(const DevInfo& base, const std::string& prefix) {
  std::vector<DevInfo> streams;
  for (int i = 0; i < 5; ++i) {
    DevInfo dev = base;
    dev.DevType = DEV_TYPE_DVS;
    // For i = 0 the name is the prefix plus "-Stream1" with resolution "10"; for i = 4 it ends in
    // "Stream5" with "cif".
    kavo::CopyField(dev.DevName, prefix + "-" + LoadStringA(kFirstStreamString + i));
    kavo::CopyField(dev.Resolution, kStreamResolutions[i]);
    dev.DefRes[0] = 0;
    streams.push_back(dev);
  }
  return streams;
}

std::vector<DevInfo> BuildFoundDevRecords(const DevInfo& base) {
  const FoundModel model = ClassifyFoundModel(base.SearchInfo.szModel);
  // Returns before any connect mode is set, so the streams keep the VisitMod of the base.
  if (model == FoundModel::kVideoServer) return VideoServerStreams(base, base.IPAddr);
  DevInfo dev = base;
  dev.DevType = FoundModelDevType(model);
  kavo::CopyField(dev.DevName, base.IPAddr);
  if (IsDecoderModel(model)) {
    kavo::CopyField(dev.GroupName, kDecoderGroupName);
    // Decoders leave here with resolution and connect mode as they were in the base.
    return {dev};
  }
  kavo::CopyField(dev.Resolution, "cif");
  kavo::CopyField(dev.DefRes, "cif");
  if (model == FoundModel::kNvr || model == FoundModel::kVekNvr) {
    dev.VisitMod = VISIT_VEK;
    dev.RtpOverRtsp = 2;
    dev.VekNvr = model == FoundModel::kVekNvr ? 1 : 0;
    // Replaces the port FoundDevBase took from nSecondPort, which moves to CfgPort. Video port
    // 8000 and second port 9000 give PtzPort 8001 and CfgPort 9000.
    dev.PtzPort = base.SearchInfo.nVideoPort + 1;
    dev.CfgPort = base.SearchInfo.nSecondPort;
  } else {
    dev.VisitMod = std::strstr(base.SearchInfo.szModel, "Kelvar-H5") ? VISIT_VEK : VISIT_RTSP;
  }
  return {dev};
}
