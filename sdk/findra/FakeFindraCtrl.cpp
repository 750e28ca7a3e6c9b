#include "sdk/findra/FakeFindraCtrl.h"

#include <cstring>

void CFakeFindraCtrl::AddResult(const _FINDRA_DEV_INFO& block) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_results.push_back(block);
}

void CFakeFindraCtrl::ClearResults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_results.clear();
}

void CFakeFindraCtrl::SetLocalNetParam(long kind, const std::string& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_netParams[kind] = value;
}

void CFakeFindraCtrl::SetAutoIpAddr(const std::string& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_autoIp = value;
}

std::vector<_FINDRA_DEV_INFO> CFakeFindraCtrl::SentBlocks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sent;
}

long CFakeFindraCtrl::RecordBlock(const std::string& method, long index, const void* block, long size) {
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

long CFakeFindraCtrl::StartSearch() { return m_calls.Record("StartSearch", {}); }
long CFakeFindraCtrl::StopSearch() { return m_calls.Record("StopSearch", {}); }

long CFakeFindraCtrl::GetDevCount() {
  m_calls.Record("GetDevCount", {});
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<long>(m_results.size());
}

long CFakeFindraCtrl::GetDevInfo(long index, void* block, long size) {
  long result = m_calls.Record("GetDevInfo", {std::to_string(index), std::to_string(size)});
  if (result != 0) return result;
  if (!block || size < static_cast<long>(sizeof(_FINDRA_DEV_INFO))) return FINDRA_E_BUFFER;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (index < 0 || index >= static_cast<long>(m_results.size())) return FINDRA_E_INDEX;
  std::memcpy(block, &m_results[index], sizeof(_FINDRA_DEV_INFO));
  return FINDRA_OK;
}

long CFakeFindraCtrl::SetDevNetInfo(long index, const void* block, long size) {
  return RecordBlock("SetDevNetInfo", index, block, size);
}

long CFakeFindraCtrl::RestoreDev(long index, const void* block, long size) {
  return RecordBlock("RestoreDev", index, block, size);
}

std::string CFakeFindraCtrl::GetLocalNetParam(long kind) {
  m_calls.Record("GetLocalNetParam", {std::to_string(kind)});
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_netParams.find(kind);
  return it == m_netParams.end() ? std::string() : it->second;
}

std::string CFakeFindraCtrl::GetAutoIpAddr() {
  m_calls.Record("GetAutoIpAddr", {});
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_autoIp;
}
