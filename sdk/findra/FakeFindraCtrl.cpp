/*
 * Plays the LAN search from a list the test fills, without sockets or a thread. Each interface
 * call is recorded in m_calls, which also supplies the results of the methods that return a
 * status. m_mutex guards the lists and network values and is not held while m_calls records.
 */
#include "sdk/findra/FakeFindraCtrl.h"

#include <cstring>

void FakeFindraCtrl::AddResult(const _FINDRA_DEV_INFO& block) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_results.push_back(block);
}

void FakeFindraCtrl::ClearResults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_results.clear();
}

void FakeFindraCtrl::SetLocalNetParam(long kind, const std::string& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_netParams[kind] = value;
}

void FakeFindraCtrl::SetAutoIpAddr(const std::string& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_autoIp = value;
}

std::vector<_FINDRA_DEV_INFO> FakeFindraCtrl::SentBlocks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sent;
}

long FakeFindraCtrl::RecordBlock(const std::string& method, long index, const void* block, long size) {
  // A null or short block is recorded as "null" with its size and adds nothing to SentBlocks, but
  // the set result is still returned.
  if (!block || size < static_cast<long>(sizeof(_FINDRA_DEV_INFO)))
    return m_calls.Record(method, {std::to_string(index), "null", std::to_string(size)});
  _FINDRA_DEV_INFO b;
  std::memcpy(&b, block, sizeof b);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.push_back(b);
  }
  return m_calls.Record(method, {std::to_string(index), b.szIP, b.szNetMask, b.szGateway, b.szDNS1, b.szDNS2});
}

long FakeFindraCtrl::StartSearch() { return m_calls.Record("StartSearch", {}); }
long FakeFindraCtrl::StopSearch() { return m_calls.Record("StopSearch", {}); }

long FakeFindraCtrl::GetDevCount() {
  // The recorder's result is ignored: the count is the list's real size, whatever SetResult says.
  m_calls.Record("GetDevCount", {});
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<long>(m_results.size());
}

long FakeFindraCtrl::GetDevInfo(long index, void* block, long size) {
  long result = m_calls.Record("GetDevInfo", {std::to_string(index), std::to_string(size)});
  // A failure set by the test wins over the buffer and index checks, so it is returned even for a
  // null block. With result 0 the checks run as usual: with two results, index 2 gives
  // FINDRA_E_INDEX.
  if (result != 0) return result;
  if (!block || size < static_cast<long>(sizeof(_FINDRA_DEV_INFO))) return FINDRA_E_BUFFER;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < 0 || index >= static_cast<long>(m_results.size())) return FINDRA_E_INDEX;
  std::memcpy(block, &m_results[index], sizeof(_FINDRA_DEV_INFO));
  return FINDRA_OK;
}

long FakeFindraCtrl::SetDevNetInfo(long index, const void* block, long size) {
  return RecordBlock("SetDevNetInfo", index, block, size);
}

long FakeFindraCtrl::RestoreDev(long index, const void* block, long size) {
  return RecordBlock("RestoreDev", index, block, size);
}

std::string FakeFindraCtrl::GetLocalNetParam(long kind) {
  m_calls.Record("GetLocalNetParam", {std::to_string(kind)});
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_netParams.find(kind);
  return it == m_netParams.end() ? std::string() : it->second;
}

std::string FakeFindraCtrl::GetAutoIpAddr() {
  m_calls.Record("GetAutoIpAddr", {});
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_autoIp;
}
