/*
 * Checks a typed ONVIF address and login by talking to the camera, and turns a failed step into
 * text for the operator. The typed text is validated first, then used to find the device service,
 * whose URL is used to query the device information. Each stage needs the one before it, so the
 * check returns at the first failure with the matching step set. The calls run on the calling
 * thread.
 */
#include "devices/OnvifAddressCheck.h"

#include <cstring>

#include "core/Log.h"
#include "sdk/vistel/HttpUrl.h"
#include "sdk/vistel/IVistel.h"
#include "sdk/vistel/VistelErrors.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

constexpr UINT kBadAddressText = 9744;  // not an IPv4 address with an optional port
constexpr UINT kNoAnswerText = 9740;    // the device did not answer
constexpr UINT kRefusedText = 9742;     // the camera refused the login
constexpr UINT kNoProfileText = 9743;   // no media profile: nothing to play

}  // namespace

OnvifAddressCheck CheckOnvifAddress(const std::string& typed, const std::string& user, const std::string& password) {
  OnvifAddressCheck check;
  int port = 0;
  // The split validates the text and fills check.host. The port it yields is not used further,
  // because the lookup below gets the typed text with its port still in it.
  if (!vistel::SplitIpv4Port(typed, check.host, port)) {
    check.step = OnvifAddressCheck::kBadAddress;
    return check;
  }
  char url[256] = {};
  // A lookup that reports success but leaves the URL empty counts as no answer, since there would
  // be nothing to query.
  if (Vistel().GetAddrByIP(typed.c_str(), url) != vistel::kOvfOk || !url[0]) {
    WriteLog(3, "CheckOnvifAddress(): no ONVIF device service answers at %s", typed.c_str());
    check.step = OnvifAddressCheck::kNoAnswer;
    return check;
  }
  check.url = url;
  std::memset(check.info.get(), 0, sizeof *check.info);
  const int result = Vistel().GetDevInfo(url, user.c_str(), password.c_str(), check.info.get());
  // A refused login is told apart from the other errors because the operator can cure it by typing
  // another one.
  if (result == vistel::kOvfAuth) {
    WriteLog(3, "CheckOnvifAddress(): %s refused the login of user %s", url, user.c_str());
    check.step = OnvifAddressCheck::kRefused;
  } else if (result != vistel::kOvfOk) {
    WriteLog(3, "CheckOnvifAddress(): %s did not answer the device query (%d)", url, result);
    check.step = OnvifAddressCheck::kNoAnswer;
  } else if (check.info->nProfileCount <= 0 || !check.info->profiles[0].szUri[0]) {
    WriteLog(3, "CheckOnvifAddress(): %s offers no media profile with a stream", url);
    check.step = OnvifAddressCheck::kNoProfile;
  } else {
    check.step = OnvifAddressCheck::kChecked;
  }
  return check;
}

UINT OnvifAddressStepText(OnvifAddressCheck::Step step) {
  switch (step) {
    case OnvifAddressCheck::kBadAddress: return kBadAddressText;
    case OnvifAddressCheck::kRefused: return kRefusedText;
    case OnvifAddressCheck::kNoProfile: return kNoProfileText;
    // kNoAnswer lands here, and so would kChecked; the text is meaningful only for a step that
    // failed.
    default: return kNoAnswerText;
  }
}

QString OnvifAddressFailure(const std::string& typed, OnvifAddressCheck::Step step) {
  return kavo::FromGbk(typed) + ": " + LoadString(OnvifAddressStepText(step));
}
