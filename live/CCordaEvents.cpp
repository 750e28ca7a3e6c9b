#include "live/CCordaEvents.h"

long CCordaEvents::FileBegin(long, long) { return 0; }
long CCordaEvents::FileEnd(long, long) { return 0; }
long CCordaEvents::RecordError(long, long) { return 0; }
