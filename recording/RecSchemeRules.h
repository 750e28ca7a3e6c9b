#pragma once
// The rules of the recording strategy page, apart from its widgets: which
// devices a strategy can hold, how the seven weekly time spans become slots,
// when two strategies' slots overlap for a shared device, the checks (and
// their order) that Add and Modify run, and how the default strategy is
// made. The page reads its controls into a SchemeForm and shows what comes
// back; everything that can be refused is decided here.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"

namespace recscheme {

// The name that marks the default strategy. The strategy page, the
// configuration manager's record button and the string table all use it.
std::string DefaultSchemeName();
bool IsDefaultScheme(const RecSchemeInfo* scheme);

// Decoders (types 2 and 5) and an NVR's own record (channel 0) hold no
// stream to record; NVR channels and every other device do.
bool IsListableDevice(const DevInfo& dev);
// The name the device lists give the record (a recorder's channel under the
// recorder's name, found in `devices`).
std::string DevItemText(const DevInfo& dev, const DevInfoList& devices);
// The record a member (name and id) stands for: the first one of `devices`
// with both, an NVR record counting only as a channel.
DevInfo* FindMemberRecord(DevInfoList& devices, const std::string& name, const std::string& devId);

// The leading decimal digits of a text (0 without any).
int LeadingNumber(const std::string& text);

constexpr int kSpanCount = 7;
constexpr int kDayItemCount = 8;  // Sunday .. Saturday, then Everyday
constexpr int kLastSecondOfDay = 23 * 3600 + 59 * 60 + 59;

// One time span of the page, times as seconds of the day.
struct TimeSpan {
  bool ticked = false;
  int dayIndex = 0;  // item of the day list: 0 Sunday .. 6 Saturday, 7 every day
  int start = 0;
  int end = kLastSecondOfDay;
};
using TimeSpans = std::array<TimeSpan, kSpanCount>;

// A refused operation: the string to show and what it names. stringId 0
// means nothing was refused.
struct Refusal {
  int stringId = 0;
  int span = 0;        // the time span a wrong time names (string 783)
  std::string device;  // the device a conflict names (string 784)
  explicit operator bool() const { return stringId != 0; }
  // The message as the page shows it, GBK.
  std::string Text() const;
};

int SecondOfDay(const OleDate& time);
// Slots of the ticked spans, in span order; refused when a span starts
// after its end (783) or none is ticked (795).
Refusal CollectSlots(const TimeSpans& spans, std::list<RecTime>& out);
// The spans a strategy shows: reset, then each slot with a TimeDuration of
// 1 to 7 fills its span (a later one wins).
TimeSpans SpansOfSlots(const std::list<RecTime>& slotList);
// -1 when a slot of `stored` and one of `built` share a day (equal days or
// either every day) and their closed intervals share a second, else 0.
int IsRecTimeConflict(const RecSchemeInfo& stored, const RecSchemeInfo& built);

// What the page's controls hold.
struct SchemeForm {
  std::string name;  // GBK
  std::array<std::string, 3> paths;
  int storageScheme = 1;
  int startType = 0;
  int onOff = 0;
  int streamType = 0;
  int recAudio = 0;
  int recordType = 0;
  std::string preRecTime = "5";
  std::string fileMinutes = "30";
  std::string detRecTime = "60";
  TimeSpans spans;
  std::vector<DevInfo> members;  // records of the strategy-devices tree, in tree order
};

// The strategy the form describes; the cloud login records the sub stream.
std::unique_ptr<RecSchemeInfo> BuildScheme(const SchemeForm& form, bool cloudLogin);

struct Outcome {
  Refusal refusal;
  std::unique_ptr<RecSchemeInfo> scheme;  // set when nothing was refused
};
// Add's checks, in order: name (787, too long 9350), taken name (788,
// exact), no path (789), alarm duration (790), spans (783, 795), member
// conflicts (784) between switched-on strategies.
Outcome CheckAdd(const SchemeForm& form, const std::list<RecSchemeInfo*>& stored, bool cloudLogin);
// A stored strategy about to be switched on (the default strategy's button):
// refused (784) when it would record a member another switched-on strategy
// records at the same time.
Refusal CheckSwitchOn(const RecSchemeInfo& scheme, const std::list<RecSchemeInfo*>& stored);
// Modify's checks, in order: nothing shown (778), name (779, too long
// 9350), renaming the default (797), no path (781), alarm duration (782),
// a name another strategy has (780), spans and conflicts as in Add, the
// strategies named like `current` left out.
Outcome CheckModify(const SchemeForm& form, const RecSchemeInfo* current, const std::list<RecSchemeInfo*>& stored,
                    bool cloudLogin);

RecSchemeInfo* FindScheme(const std::list<RecSchemeInfo*>& stored, const char* name);
// Copies the fields, members and slots of `from` into `to`.
void CopyScheme(RecSchemeInfo& to, const RecSchemeInfo& from);

// --- Storage paths.

// Free bytes of the volume holding a (GBK) path, or nothing when it cannot
// be read; the real one is the recording threads' (CStatvfsSpace).
using FreeSpaceProvider = std::function<std::optional<uint64_t>(const std::string& gbkPath)>;
// As many whole GiB as a recording path needs; an unreadable volume fails.
bool IsSpaceEnough(std::optional<uint64_t> freeBytes);
// Where a default strategy may record, in order of preference, as GBK
// paths: the data folder, then the volumes mounted under /media/$USER and
// /mnt (a folder name GBK cannot write is passed over).
std::vector<std::string> DefaultStorageCandidates();
// The first three candidates with enough space.
std::vector<std::string> ChooseStoragePaths(const std::vector<std::string>& candidates,
                                            const FreeSpaceProvider& freeSpace);
// The same folder (GBK paths compared in canonical form, case kept).
bool SameFolder(const std::string& a, const std::string& b);

// The default strategy: every listable device, one every-day slot over
// the whole day, off, overwriting, 30-minute AVI files of the main stream
// (the sub stream under a cloud login).
std::unique_ptr<RecSchemeInfo> BuildDefaultScheme(const DevInfoList& devices, bool cloudLogin,
                                                  const std::vector<std::string>& paths);

}  // namespace recscheme
