/*
 * Collects the results of the maker's LAN search and of the ONVIF search into one table and feeds
 * its cells to the page. MergePrivate and MergeOnvif each build a zeroed record, look for the same
 * address among the other kind of row, and then replace, append or leave the table alone. The
 * bOnvif flag alone tells the two kinds apart. m_rows owns the records, while m_taken only borrows
 * pointers to them and m_selRow is an index.
 */
#include "devices/SearchResultList.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/NetProbe.h"
#include "sdk/findra/FactoryLogin.h"
#include "sys/TextCodec.h"

namespace {

void UpperCase(char* text) {
  // The cast matters for bytes above 127: toupper has undefined behaviour for a negative char.
  for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

}  // namespace

_SEARCH_DEV_INFO* SearchResultList::At(int row) const {
  return row >= 0 && row < Count() ? m_rows[row].get() : nullptr;
}

int SearchResultList::FindSearchRow(const std::string& address) const {
  for (int i = 0; i < Count(); ++i)
    if (!m_rows[i]->bOnvif && address == m_rows[i]->DevBlock.szIP) return i;
  return -1;
}

int SearchResultList::FindOnvifSearchRow(const std::string& address) const {
  for (int i = 0; i < Count(); ++i)
    if (m_rows[i]->bOnvif && address == m_rows[i]->DevBlock.szIP) return i;
  return -1;
}

SearchResultList::Merge SearchResultList::MergePrivate(const _FINDRA_DEV_INFO& block, long index) {
  auto result = std::make_unique<_SEARCH_DEV_INFO>();
  std::memset(result.get(), 0, sizeof *result);
  result->DevBlock = block;
  result->nIndex = static_cast<int32_t>(index);
  // Changes the copy in the new row; the caller's block keeps its case.
  UpperCase(result->DevBlock.szSerial);
  Merge merge;
  merge.row = FindOnvifSearchRow(block.szIP);
  if (merge.row >= 0) {
    _SEARCH_DEV_INFO* old = m_rows[merge.row].get();
    // Must come before the move below, which frees the old record; m_taken would otherwise keep a
    // dangling pointer. The selection is a row number, so it needs no such change.
    std::replace(m_taken.begin(), m_taken.end(), old, result.get());
    m_rows[merge.row] = std::move(result);
  } else {
    m_rows.push_back(std::move(result));
    merge.row = Count() - 1;
    merge.appended = true;
  }
  return merge;
}

SearchResultList::Merge SearchResultList::MergeOnvif(const std::string& url, long index) {
  char host[128] = {};
  GetHostFromUrl(url.c_str(), host, sizeof host);
  // The default Merge (row -1, not appended) tells the caller that the table did not change.
  if (FindSearchRow(host) >= 0) return {};
  auto result = std::make_unique<_SEARCH_DEV_INFO>();
  std::memset(result.get(), 0, sizeof *result);
  result->bOnvif = 1;
  result->nIndex = static_cast<int32_t>(index);
  kavo::CopyField(result->szXAddr, url);
  _FINDRA_DEV_INFO& b = result->DevBlock;
  kavo::CopyField(b.szIP, host);
  b.nOnvif = 1;
  findra::FactoryLogin login = findra::GetFactoryLogin();
  kavo::CopyField(b.szLoginName, login.user);
  kavo::CopyField(b.szLoginPsw, login.password);
  kavo::CopyField(b.szModel, "ONVIF_DEV");
  m_rows.push_back(std::move(result));
  return {Count() - 1, true};
}

void SearchResultList::Clear() {
  // m_taken points into m_rows, so the two are emptied together.
  m_taken.clear();
  m_rows.clear();
  m_selRow = -1;
}

QStringList SearchResultList::CellTexts(int row) const {
  const _SEARCH_DEV_INFO* r = At(row);
  if (!r) return {};
  const _FINDRA_DEV_INFO& b = r->DevBlock;
  // An ONVIF row shows just its address and model; the other six cells stay blank to keep the
  // columns aligned.
  if (r->bOnvif) return {kavo::FromGbk(b.szIP), "", "", "", "", kavo::FromGbk(b.szModel), "", ""};
  return {kavo::FromGbk(b.szIP),   kavo::FromGbk(b.szNetMask), kavo::FromGbk(b.szGateway), kavo::FromGbk(b.szDNS1),
          kavo::FromGbk(b.szDNS2), kavo::FromGbk(b.szModel),   kavo::FromGbk(b.szSerial),  kavo::FromGbk(b.szMac)};
}

// A row outside the table clears the selection.
void SearchResultList::Select(int row) { m_selRow = At(row) ? row : -1; }

void SearchResultList::TakeChecked(const std::vector<int>& rows) {
  m_taken.clear();
  for (int row : rows)
    if (At(row)) m_taken.push_back(At(row));
}
