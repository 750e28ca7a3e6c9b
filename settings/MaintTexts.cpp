/*
 * Turns a parsed storage reply into the captions and button states of a storage panel. Values stay
 * the device's own text, converted from GBK; numbers are parsed only to decide the states.
 */
#include "settings/MaintTexts.h"

#include <cstdlib>

#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace maint {

namespace {
QString Label(unsigned id, const std::string& value, const char* unit) {
  return CaptionedText(LoadString(id), kavo::FromGbk(value) + QLatin1String(unit));
}
}  // namespace

StorageView ViewOf(const StorageInfo& s) {
  StorageView v;
  // atoi gives 0 for empty or non-numeric text, so such a reply counts as not mounted.
  const bool mounted = std::atoi(s.mounted.c_str()) >= 1;
  v.total = Label(848, s.total, " MB");
  if (!mounted) v.total += QStringLiteral(" (%1)").arg(LoadString(924));
  v.used = Label(849, s.used, " MB");
  v.free = Label(852, s.free, " MB");
  v.percent = Label(925, s.percent, "%");
  // An unmounted storage that reports a size can still be formatted: Mounted "0" with Total "7580"
  // enables format but not unmount.
  v.formatEnabled = mounted || std::atoi(s.total.c_str()) != 0;
  v.unmountEnabled = mounted;
  return v;
}

StorageView EmptyView() {
  // Both buttons stay disabled through the struct's defaults.
  StorageView v;
  v.total = CaptionedText(LoadString(848), {});
  v.used = CaptionedText(LoadString(849), {});
  v.free = CaptionedText(LoadString(852), {});
  v.percent = CaptionedText(LoadString(925), {});
  return v;
}

QString ProgressText(unsigned stringId, long percent) {
  return QStringLiteral("%1(%2%)").arg(LoadString(stringId)).arg(percent);
}

}  // namespace maint
