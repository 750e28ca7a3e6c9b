#pragma once
// A recording stand-in for the LAN search in callers' unit tests: the test
// fills the result list, chooses the results of the network calls and reads
// back every call as text.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/DeviceBlocks.h"
#include "sdk/findra/IFindraCtrl.h"
#include "sdk/mirtel/CallRecorder.h"

class FakeFindraCtrl : public IFindraCtrl {
 public:
  // Results the next GetDevCount / GetDevInfo report.
  void AddResult(const _FINDRA_DEV_INFO& block);
  void ClearResults();
  // What a method returns from now on: SetDevNetInfo, RestoreDev, GetDevInfo, ...
  void SetResult(const std::string& method, long result) { m_calls.SetResult(method, result); }
  void SetLocalNetParam(long kind, const std::string& value);
  void SetAutoIpAddr(const std::string& value);
  // "Method(arg,...)" per call; SetDevNetInfo and RestoreDev show the block's
  // address, mask, gateway, DNS1 and DNS2.
  std::vector<std::string> Calls() const { return m_calls.Calls(); }
  std::vector<std::string> CallsOf(const std::string& method) const { return m_calls.CallsOf(method); }
  // The blocks passed to SetDevNetInfo and RestoreDev, in order.
  std::vector<_FINDRA_DEV_INFO> SentBlocks() const;

  long StartSearch() override;
  long StopSearch() override;
  long GetDevCount() override;
  long GetDevInfo(long index, void* block, long size) override;
  long SetDevNetInfo(long index, const void* block, long size) override;
  std::string GetLocalNetParam(long kind) override;
  std::string GetAutoIpAddr() override;
  long RestoreDev(long index, const void* block, long size) override;

 private:
  long RecordBlock(const std::string& method, long index, const void* block, long size);

  mutable std::mutex m_mutex;
  std::vector<_FINDRA_DEV_INFO> m_results;
  std::vector<_FINDRA_DEV_INFO> m_sent;
  CCallRecorder m_calls;
  std::map<long, std::string> m_netParams;
  std::string m_autoIp;
};
