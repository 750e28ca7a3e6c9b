/*
 * Turns the results of a LAN search into DevInfo records and puts chosen ones on the global device
 * list. Results are read from the search control and sorted by whether they share a subnet with
 * this machine; a chosen one is then expanded into its records, which are connected and appended.
 * AddFoundDevRecords does not call IsFoundDevListed, so that test is left to the caller.
 */
#include "devices/LanDiscovery.h"

#include <cstring>
#include <mutex>

#include "core/GlobalLists.h"
#include "devices/DevRecordOps.h"
#include "devices/FoundDevRecords.h"
#include "devices/IDevicesHost.h"
#include "sdk/findra/IFindraCtrl.h"
#include "sys/TextCodec.h"

void CollectFoundDevs(IFindraCtrl* search, DevInfoList& out, const IpSlot* local, int localCount) {
  const long n = search ? search->GetDevCount() : 0;
  // Walking backwards while pushing local results to the front leaves those in ascending index
  // order and the others in descending order. With four results of which 0 and 2 are local, the
  // list becomes 0, 2, 3, 1.
  for (long i = n - 1; i >= 0; --i) {
    _FINDRA_DEV_INFO block{};
    if (search->GetDevInfo(i, &block, sizeof block) != 0) continue;
    DevInfo dev = FoundDevBase(block, i);
    const FoundModel model = ClassifyFoundModel(block.szModel);
    dev.DevType = FoundModelDevType(model);
    if (model != FoundModel::kVideoServer) kavo::CopyField(dev.DevName, dev.IPAddr);
    if (IsInLocalSubnet(dev.IPAddr, local, localCount)) out.push_front(dev);
    else out.push_back(dev);
  }
}

void SplitFoundDevsBySubnet(const DevInfoList& found, DevInfoList& here, DevInfoList& other, const IpSlot* local,
                            int localCount) {
  for (const DevInfo& dev : found) (IsInLocalSubnet(dev.IPAddr, local, localCount) ? here : other).push_back(dev);
}

bool IsFoundDevListed(const DevInfo& found) {
  for (const DevInfo& dev : g_lstDevInfo)
    if (std::strcmp(dev.DevName, found.DevName) == 0 || std::strcmp(dev.DevId, found.DevId) == 0 ||
        std::strcmp(dev.IPAddr, found.IPAddr) == 0)
      return true;
  return false;
}

int AddFoundDevRecords(const DevInfo& found, bool* decoder) {
  DevInfo base = found;
  // The address is derived from the list size before anything is appended, and is set before the
  // records are built from base.
  base.PtzAddr = NextPtzAddr(g_lstDevInfo.size());
  const bool isDecoder = IsDecoderModel(ClassifyFoundModel(base.SearchInfo.szModel));
  // The flag is only ever raised, so one variable can collect the answer over a batch; the caller
  // must set it to false first.
  if (decoder) *decoder = *decoder || isDecoder;
  std::vector<DevInfo> records = BuildFoundDevRecords(base);
  for (DevInfo& dev : records) {
    ConnectNewRecord(dev, ConnectOptionsFor(dev), "CSettingDevInfoDlg::OnBnClickedBtnIpcAdd():Add a device channel");
    AppendDevRecord(dev);
    if (!isDecoder && DevicesHost().DefaultSchemeReady()) DevicesHost().AddDevToDefaultScheme(dev);
  }
  return static_cast<int>(records.size());
}

bool EnsureDecoderGroup() {
  for (const DevGroupInfo& g : g_lstDevGroupInfo)
    if (std::strcmp(g.GroupName, kDecoderGroupName) == 0) return false;
  DevGroupInfo group{};
  kavo::CopyField(group.GroupName, kDecoderGroupName);
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  g_lstDevGroupInfo.push_back(group);
  return true;
}
