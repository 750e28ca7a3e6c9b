/*
 * Passes recording errors to the handler, if one is set; file events do nothing.
 */
#include "live/CCordaEvents.h"

long CCordaEvents::FileBegin(long, long) { return 0; }
long CCordaEvents::FileEnd(long, long) { return 0; }

long CCordaEvents::RecordError(long fileId, long code) {
  if (m_onError) m_onError(fileId, code);
  return 0;
}
