/*
 * Resolves a colour from the general to the specific, each later match overwriting the earlier
 * one. Lookups go through find, so painting a cell adds no entries to the maps.
 */
#include "haldenconfig/CellColours.h"

namespace halden {

QColor CellColours::Background(int row, int col, const QColor& fallback) const {
  QColor c = fallback;
  if (auto it = m_colBack.find(col); it != m_colBack.end()) c = it->second;
  if (auto it = m_cellBack.find({row, col}); it != m_cellBack.end()) c = it->second;
  return c;
}

QColor CellColours::Text(int row, int col) const {
  QColor c = m_text;
  if (auto it = m_colText.find(col); it != m_colText.end()) c = it->second;
  if (auto it = m_cellText.find({row, col}); it != m_cellText.end()) c = it->second;
  return c;
}

}  // namespace halden
