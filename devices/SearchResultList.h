#pragma once
// The result rows of the page's LAN and ONVIF search, one row per address.
// A maker's result wins: an ONVIF row is replaced in place when a maker's
// result for its address arrives, and no ONVIF row is added for an address
// a maker's row already has. The list owns every result; the clicked row
// and the results of the last batch add follow a replaced row, so nothing
// ever points at a freed result.
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "core/DeviceBlocks.h"

class SearchResultList {
 public:
  struct Merge {
    int row = -1;           // the row written, -1 when nothing changed
    bool appended = false;  // a new row (else an ONVIF row was replaced)
  };

  // A maker's result read from the LAN search (its serial becomes upper case).
  Merge MergePrivate(const _FINDRA_DEV_INFO& block, long index);
  // An ONVIF result: its device-service URL; the login is the factory one.
  Merge MergeOnvif(const std::string& url, long index);
  void Clear();

  int Count() const { return static_cast<int>(m_rows.size()); }
  _SEARCH_DEV_INFO* At(int row) const;
  // Row of a maker's result / an ONVIF result with this address; -1 when none.
  int FindSearchRow(const std::string& address) const;
  int FindOnvifSearchRow(const std::string& address) const;
  // The eight cells of a row: address, mask, gateway, DNS1, DNS2, model, serial, MAC.
  QStringList CellTexts(int row) const;

  // The row clicked last.
  void Select(int row);
  _SEARCH_DEV_INFO* Selected() const { return m_selRow >= 0 && m_selRow < Count() ? At(m_selRow) : nullptr; }
  int SelectedRow() const { return m_selRow; }

  // The results the last batch add took, in row order.
  void TakeChecked(const std::vector<int>& rows);
  const std::vector<_SEARCH_DEV_INFO*>& Taken() const { return m_taken; }

 private:
  std::vector<std::unique_ptr<_SEARCH_DEV_INFO>> m_rows;
  std::vector<_SEARCH_DEV_INFO*> m_taken;
  int m_selRow = -1;
};
