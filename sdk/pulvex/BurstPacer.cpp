/*
 * Sums the wake-ups of each picture's reads and lets the last unpaused picture's total decide
 * whether to pause.
 */
#include "sdk/pulvex/BurstPacer.h"

namespace kavo {

bool CBurstPacer::AfterRead(long wakeUps, bool picture) {
  m_wakeUps += wakeUps;
  if (!picture) return false;
  if (!m_paused) m_runWakeUps = m_wakeUps;
  m_wakeUps = 0;
  // At 2 or more wake-ups, 99 pictures pause; the 100th does not, so the next is measured afresh.
  m_paused = m_runWakeUps >= 2 && ++m_sincePlain < kResample;
  if (!m_paused) m_sincePlain = 0;
  return m_paused;
}

}  // namespace kavo
