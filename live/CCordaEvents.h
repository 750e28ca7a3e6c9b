#pragma once
// The sink on a stream session's AVI recorder. A file that begins or ends
// needs no answer; an error ends the recording it names (a write failed, a
// file could not be made), and the session is told, so that the record
// scheduler sees the recording as ended.
#include <functional>

#include "sdk/corda/ICordaCtrl.h"

class CCordaEvents : public _ICordaCtrlEvents {
 public:
  using ErrorHandler = std::function<void(long fileId, long code)>;
  explicit CCordaEvents(ErrorHandler onError = {}) : m_onError(std::move(onError)) {}

  long FileBegin(long fileId, long streamId) override;
  long FileEnd(long fileId, long streamId) override;
  long RecordError(long fileId, long code) override;

 private:
  ErrorHandler m_onError;
};
