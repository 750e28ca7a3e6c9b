// "kavoctl onvif": the ONVIF library against a camera (or onvifsim): search,
// the fixed information blocks field by field, network change, PTZ, presets
// and the alarm subscription. Passwords are taken as arguments and never
// printed.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "core/DeviceBlocks.h"
#include "sdk/vistel/IVistel.h"
#include "sdk/vistel/OnvifRequests.h"
#include "sdk/vistel/VistelOptions.h"
#include "sys/TextCodec.h"
#include "tools/kavoctl/CommandArgs.h"
#include "tools/kavoctl/CommandRegistry.h"

namespace kavoctl {
namespace {

// One row of a block dump: its offset, its name and its value (GBK).
void Row(size_t offset, const std::string& name, const std::string& value) {
  // Only the prefix goes through the fixed buffer; the value is appended afterwards and may have
  // any length. A name longer than 20 characters is not cut at that width, it just pushes the
  // value to the right.
  char head[64];
  std::snprintf(head, sizeof head, "@%-5zu %-20s ", offset, name.c_str());
  PrintLine(head + value);
}

// Every mode other than HTTP Digest is labelled WS-Security, so a further mode would need its own
// case here.
const char* AuthName(int32_t mode) { return mode == kOnvifAuthHttpDigest ? " (HTTP Digest)" : " (WS-Security)"; }

// The fields the capabilities and the information block share, at the
// offsets of block type T.
template <class T>
void PrintServiceFields(const T& b) {
  // The two block types share these field names but not necessarily their positions, so each
  // offset is taken from T rather than written as a number.
  Row(offsetof(T, szProfileToken), "profile_token", FieldText(b.szProfileToken));
  Row(offsetof(T, szPtzServiceUrl), "ptz_url", FieldText(b.szPtzServiceUrl));
  Row(offsetof(T, szEventServiceUrl), "event_url", FieldText(b.szEventServiceUrl));
  Row(offsetof(T, nSupportEvents), "events", std::to_string(b.nSupportEvents));
  Row(offsetof(T, szMediaServiceUrl), "media_url", FieldText(b.szMediaServiceUrl));
  Row(offsetof(T, szDeviceServiceUrl), "device_url", FieldText(b.szDeviceServiceUrl));
  Row(offsetof(T, nSupportPtz), "ptz", std::to_string(b.nSupportPtz));
  Row(offsetof(T, nClockOffset), "clock_offset", std::to_string(b.nClockOffset));
  Row(offsetof(T, nAuthMode), "auth_mode", std::to_string(b.nAuthMode) + AuthName(b.nAuthMode));
}

void PrintProfiles(const OnvifDevInfoBlock& b) {
  // The count is printed as the library delivered it, before the clamping below, so the dump shows
  // an odd value too.
  Row(offsetof(OnvifDevInfoBlock, nProfileCount), "profile_count", std::to_string(b.nProfileCount));
  // Limits the loop to the entries the array really has: a count of -1 prints no profile, and one
  // above kOnvifMaxProfiles prints just that many.
  const int count = b.nProfileCount < 0 ? 0 : std::min(b.nProfileCount, kOnvifMaxProfiles);
  for (int i = 0; i < count; ++i) {
    const OnvifProfileEntry& p = b.profiles[i];
    // Offsets are relative to the whole block, not to the entry. The width of profile 2 is at
    // offsetof(profiles) + 2 * sizeof(OnvifProfileEntry) + offsetof(nWidth).
    const size_t at = offsetof(OnvifDevInfoBlock, profiles) + i * sizeof(OnvifProfileEntry);
    const std::string name = "profile[" + std::to_string(i) + "].";
    Row(at + offsetof(OnvifProfileEntry, szUri), name + "uri", FieldText(p.szUri));
    Row(at + offsetof(OnvifProfileEntry, nWidth), name + "width", std::to_string(p.nWidth));
    Row(at + offsetof(OnvifProfileEntry, nHeight), name + "height", std::to_string(p.nHeight));
    Row(at + offsetof(OnvifProfileEntry, szToken), name + "token", FieldText(p.szToken));
  }
}

void PrintIdentity(const OnvifDevInfoBlock& b) {
  Row(offsetof(OnvifDevInfoBlock, szManufacturer), "manufacturer", FieldText(b.szManufacturer));
  Row(offsetof(OnvifDevInfoBlock, szModel), "model", FieldText(b.szModel));
  Row(offsetof(OnvifDevInfoBlock, szFirmwareVersion), "firmware", FieldText(b.szFirmwareVersion));
  Row(offsetof(OnvifDevInfoBlock, szSerialNumber), "serial", FieldText(b.szSerialNumber));
}

// A failed call says why on standard error; the exit code is 1.
int Failed(const char* what, int result) {
  // Results not listed, such as the 0 that Subscribe passes for a missing handle, read as plain
  // "error"; the number is printed in each case.
  const char* why = result == -99  ? "the device refused the credentials"
                    : result == -1 ? "bad arguments"
                    : result == -2 ? "no connection or no answer in time"
                    : result == -3 ? "HTTP error"
                    : result == -4 ? "SOAP fault"
                    : result == -5 ? "unusable answer"
                                   : "error";
  std::fprintf(stderr, "kavoctl: %s failed: %s (%d)\n", what, why, result);
  return 1;
}

// URL USER PASS at the front of the arguments, in the library's GBK.
struct Target {
  // Owns the converted strings. The library calls get c_str() pointers into them, so a Target has
  // to outlive the calls made with it.
  std::string url, user, password;
};

bool ParseTarget(const std::vector<std::string>& args, Target& t) {
  // The size is tested first, so args[0] exists when the scope is checked. Both failures return
  // false, and Onvif tells them apart by the argument count.
  if (args.size() < 3 || !UrlInScope(args[0])) return false;
  t = {ArgToGbk(args[0]), ArgToGbk(args[1]), ArgToGbk(PasswordArg(args[2]))};
  return true;
}

int GetInfo(const Target& t, OnvifDevInfoBlock& info) {
  // Clearing the block first means that a field the library leaves untouched prints as empty or 0
  // instead of leftover memory.
  std::memset(&info, 0, sizeof info);
  return Vistel().GetDevInfo(t.url.c_str(), t.user.c_str(), t.password.c_str(), &info);
}

// discover [SECONDS [PORT]]
int Discover(const std::vector<std::string>& args) {
  // Port 0 means "not given" and leaves the library's discovery port as it is; a typed port must
  // be at least 1, so the two cannot be confused.
  long seconds = 3, port = 0;
  if (args.size() > 2 || (args.size() > 0 && !ParseNumber(args[0], 1, 3600, "seconds", seconds)) ||
      (args.size() > 1 && !ParseNumber(args[1], 1, 65535, "port", port)))
    return Usage("onvif");
  if (port) {
    // The current options are read, changed in one field and written back, so the others keep
    // their values. This has to happen before StartSearch for the search to use the port.
    vistel::Options o = vistel::GetOptions();
    o.discoveryPort = static_cast<int>(port);
    vistel::SetOptions(o);
  }
  Vistel().StartSearch();
  // The search always runs for the full time, and the results are read only after it has been
  // stopped.
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  Vistel().StopSearch();
  int count = Vistel().GetSearchCount();
  for (int i = 0; i < count; ++i) {
    char url[256] = "";
    // An entry that cannot be read is skipped here but still included in the total printed below.
    if (Vistel().GetSearchInfo(url, i) == 0) PrintLine(url);
  }
  PrintLine(std::to_string(count) + " devices");
  return 0;
}

int Info(const Target& t, bool profilesOnly) {
  auto info = std::make_unique<OnvifDevInfoBlock>();
  int r = GetInfo(t, *info);
  if (r != 0) return Failed("GetDevInfo", r);
  // "profiles" and "info" share this path; the service and identity fields are left out for the
  // former.
  if (!profilesOnly) PrintServiceFields(*info);
  PrintProfiles(*info);
  if (!profilesOnly) PrintIdentity(*info);
  return 0;
}

int Caps(const Target& t) {
  auto caps = std::make_unique<OnvifCapabilitiesBlock>();
  std::memset(caps.get(), 0, sizeof *caps);
  int r = Vistel().GetCapabilities(t.url.c_str(), t.user.c_str(), t.password.c_str(), caps.get());
  if (r != 0) return Failed("GetCapabilities", r);
  PrintServiceFields(*caps);
  return 0;
}

// setnet URL USER PASS IP MASK GATEWAY DNS
int SetNet(const Target& t, const std::vector<std::string>& args) {
  // The three target arguments are still in `args`, so the network values start at index 3 and the
  // count must be exactly seven.
  if (args.size() != 7) return Usage("onvif");
  if (!AddressInScope(args[3])) return 2;  // the camera must stay reachable in the scope
  OVF_NET_SETTINGS settings{};
  kavo::CopyField(settings.szIPAddr, args[3]);
  kavo::CopyField(settings.szNetMask, args[4]);
  kavo::CopyField(settings.szGateway, args[5]);
  kavo::CopyField(settings.szDNS, args[6]);
  // Starts empty, so a nonempty text after a failure came from the library. It is printed in
  // addition to the reason Failed gives for the code.
  char error[512] = "";
  int r = Vistel().SetNetworkInterface(t.url.c_str(), t.user.c_str(), t.password.c_str(), &settings, error,
                                       sizeof error);
  if (r != 0) {
    if (error[0]) PrintGbk(std::string("kavoctl: ") + error);
    return Failed("SetNetworkInterface", r);
  }
  PrintLine("network settings sent: " + args[3]);
  return 0;
}

// Directions as the PTZ panel numbers them: 0-7 moves, 8 tele, 9 wide.
int Direction(const std::string& word) {
  // The position in this table is the number handed to the library: "right-down" gives 7, "wide"
  // gives 9. Reordering it would move the camera the wrong way, and Ptz relies on the zoom words
  // starting at 8.
  static const char* const kNames[] = {"up",        "down",     "left",       "right", "left-up",
                                       "left-down", "right-up", "right-down", "tele",  "wide"};
  for (int i = 0; i < 10; ++i)
    if (word == kNames[i]) return i;
  return -1;
}

// ptz URL USER PASS DIRECTION|stop|stop-zoom [SPEED]
int Ptz(const Target& t, const std::vector<std::string>& args) {
  if (args.size() < 4 || args.size() > 5) return Usage("onvif");
  const std::string& what = args[3];
  const int direction = Direction(what);
  // The stop words are not directions and yield -1 as well, so they are let through by name.
  if (direction < 0 && what != "stop" && what != "stop-zoom") return Usage("onvif");
  float speed = 0.5f;
  if (args.size() == 5) {
    // Written as a negated range so that a NaN is refused too, since every comparison with it is
    // false. 1 is accepted, 0 is not.
    if (!vistel::ParseDecimal(args[4], speed) || !(speed > 0.0f && speed <= 1.0f)) {
      std::fprintf(stderr, "kavoctl: the speed must lie in (0, 1]\n");
      return 2;
    }
  }
  // The PTZ calls take the device's information block instead of a URL, so it is fetched anew for
  // each command.
  auto info = std::make_unique<OnvifDevInfoBlock>();
  int r = GetInfo(t, *info);
  if (r != 0) return Failed("GetDevInfo", r);
  const char *u = t.user.c_str(), *p = t.password.c_str();
  // The stop words must be tested before the direction: theirs is -1, which would otherwise fall
  // through to the move. From 8 up it is a zoom, and 0 to 7 passes the one speed for both speed
  // arguments.
  if (what == "stop") r = Vistel().PtzStopMove(info.get(), u, p);
  else if (what == "stop-zoom") r = Vistel().PtzStopZoom(info.get(), u, p);
  else if (direction >= 8) r = Vistel().PtzZoom(info.get(), direction, speed, u, p);
  else r = Vistel().PtzContinuousMove(info.get(), direction, speed, speed, u, p);
  if (r != 0) return Failed("PTZ", r);
  PrintLine("ptz " + what + " done");
  return 0;
}

// presets URL USER PASS [goto NAME | add NUMBER | remove NAME]
int Presets(const Target& t, const std::vector<std::string>& args) {
  // Either the bare target, which lists the presets, or the target with an operation and its
  // operand; four arguments would be an operation without one.
  if (args.size() != 3 && args.size() != 5) return Usage("onvif");
  auto info = std::make_unique<OnvifDevInfoBlock>();
  int r = GetInfo(t, *info);
  if (r != 0) return Failed("GetDevInfo", r);
  const char *u = t.user.c_str(), *p = t.password.c_str();
  if (args.size() == 5) {
    const std::string op = args[3], name = ArgToGbk(args[4]);
    if (op == "goto") r = Vistel().PtzGotoPreset(info.get(), u, p, name.c_str());
    else if (op == "add") r = Vistel().PtzAddPreset(info.get(), u, p, name.c_str());
    else if (op == "remove") r = Vistel().PtzRemovePreset(info.get(), u, p, name.c_str());
    else return Usage("onvif");
    if (r != 0) return Failed(op.c_str(), r);
    PrintLine("preset " + op + " " + name + " done");
    return 0;
  }
  constexpr int kMaxPresets = 256;
  // make_unique zeroes the array, so a row the library does not fill prints as an empty name.
  auto names = std::make_unique<char[][64]>(kMaxPresets);
  // Goes in as the capacity of `names` and comes back as the number of presets. The loop tests
  // both limits, so a larger number coming back cannot lead it past the array.
  int count = kMaxPresets;
  r = Vistel().PtzGetPresets(info.get(), u, p, names.get(), &count);
  if (r != 0) return Failed("GetPresets", r);
  for (int i = 0; i < count && i < kMaxPresets; ++i) PrintLine(FieldText(names[i]));
  PrintLine(std::to_string(count) + " presets");
  return 0;
}

// The alarms of one subscription; the callback runs on the library's thread.
struct AlarmWatch {
  std::mutex mutex;
  std::condition_variable changed;
  // Written by OnAlarm and read by the waiting Subscribe, both under `mutex`.
  long count = 0;
};

int OnAlarm(OVF_ALARM_INFO* a, void* context) {
  auto* watch = static_cast<AlarmWatch*>(context);
  char line[160];
  // Index 2 is passed over, as in a Windows SYSTEMTIME, where the day of the week stands between
  // month and day: {2024, 5, 1, 6, 13, 4, 9, 7} prints as 2024-05-06 13:04:09.007.
  std::snprintf(line, sizeof line, "alarm type=%d time=%04u-%02u-%02u %02u:%02u:%02u.%03u addr=", a->nAlarmType,
                a->wTime[0], a->wTime[1], a->wTime[3], a->wTime[4], a->wTime[5], a->wTime[6], a->wTime[7]);
  PrintLine(line + FieldText(a->szAddr) + " text=" + FieldText(a->szText));
  // The alarm is counted only after its line is printed, so Subscribe cannot finish before the
  // alarm it waited for is visible.
  std::lock_guard<std::mutex> lock(watch->mutex);
  ++watch->count;
  watch->changed.notify_all();
  return 0;
}

// subscribe URL USER PASS [COUNT [SECONDS]]: prints alarms until COUNT came.
int Subscribe(const Target& t, const std::vector<std::string>& args) {
  // 0 seconds stands for no time limit. It can only be the default, because a typed value must be
  // at least 1.
  long count = 1, seconds = 0;
  if (args.size() > 5 || (args.size() > 3 && !ParseNumber(args[3], 1, 1000000, "count", count)) ||
      (args.size() > 4 && !ParseNumber(args[4], 1, 86400, "seconds", seconds)))
    return Usage("onvif");
  auto info = std::make_unique<OnvifDevInfoBlock>();
  int r = GetInfo(t, *info);
  if (r != 0) return Failed("GetDevInfo", r);
  if (!info->nSupportEvents || !info->szEventServiceUrl[0]) {
    std::fprintf(stderr, "kavoctl: the device offers no events\n");
    return 1;
  }
  // This address comes from the device's answer, not from the command line, so it needs its own
  // scope check; the one in ParseTarget covered only the device URL.
  if (!UrlInScope(info->szEventServiceUrl)) return 2;
  // Declared before the subscription and alive until after it is cancelled, because the library
  // holds its address for the callback.
  AlarmWatch watch;
  int handle = Vistel().SetCallBackAlarmInfo(info->szEventServiceUrl, t.user.c_str(), t.password.c_str(), OnAlarm,
                                             &watch);
  if (handle == 0) return Failed("SetCallBackAlarmInfo", 0);
  PrintLine("subscribed " + FieldText(info->szEventServiceUrl));
  bool got;
  {
    // The inner block releases the lock before the subscription is cancelled. OnAlarm needs the
    // same mutex to finish, so holding it while the library waits for a running callback would
    // block both.
    std::unique_lock<std::mutex> lock(watch.mutex);
    auto enough = [&] { return watch.count >= count; };
    // The condition is tested before sleeping, so alarms that came right after subscribing count.
    // Without a limit the wait ends only when enough have come, hence the fixed `true` below.
    if (seconds) got = watch.changed.wait_for(lock, std::chrono::seconds(seconds), enough);
    else got = (watch.changed.wait(lock, enough), true);
  }
  Vistel().UnSetCallBackAlarmInfo(handle);  // no callback runs after this
  // Running out of time before COUNT alarms came gives exit code 1, which lets a script test for
  // it.
  return got ? 0 : 1;
}

int Onvif(const std::vector<std::string>& args) {
  const std::string op = args.empty() ? "" : args[0];
  // Drops the operation word, so that the target always starts at index 0 for the functions below.
  // With no arguments at all the offset must be 0 to stay inside the vector.
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  // Handled before the target is parsed, because a search has no URL, user or password.
  if (op == "discover") return Discover(rest);
  Target t;
  // Four or more arguments mean the target was complete and its URL was out of scope, which is
  // exit code 2; fewer mean something is missing, and the usage text is shown.
  if (!ParseTarget(rest, t)) return args.size() >= 4 ? 2 : Usage("onvif");
  // These three operations take nothing beyond the target; with extra arguments they match no line
  // here and end at the usage text.
  if (op == "info" && rest.size() == 3) return Info(t, false);
  if (op == "profiles" && rest.size() == 3) return Info(t, true);
  if (op == "caps" && rest.size() == 3) return Caps(t);
  if (op == "setnet") return SetNet(t, rest);
  if (op == "ptz") return Ptz(t, rest);
  if (op == "presets") return Presets(t, rest);
  if (op == "subscribe") return Subscribe(t, rest);
  return Usage("onvif");
}

CommandRegistration onvif("onvif",
                          "discover|info|caps|profiles|setnet|ptz|presets|subscribe ...\n"
                          "  onvif discover [SECONDS [PORT]]\n"
                          "  onvif info|caps|profiles URL USER PASS\n"
                          "  onvif setnet URL USER PASS IP MASK GATEWAY DNS\n"
                          "  onvif ptz URL USER PASS up|down|left|right|left-up|left-down|right-up|right-down|"
                          "tele|wide|stop|stop-zoom [SPEED]\n"
                          "  onvif presets URL USER PASS [goto NAME | add NUMBER | remove NAME]\n"
                          "  onvif subscribe URL USER PASS [COUNT [SECONDS]]",
                          Onvif);

}  // namespace
}  // namespace kavoctl
