#pragma once
// The sink on a stream session's AVI recorder. The recorder's three events
// are answered and not acted on: the session learns everything it needs
// from the results of its own calls.
#include "sdk/corda/ICordaCtrl.h"

class CCordaEvents : public _ICordaCtrlEvents {
 public:
  long FileBegin(long fileId, long streamId) override;
  long FileEnd(long fileId, long streamId) override;
  long RecordError(long fileId, long code) override;
};
