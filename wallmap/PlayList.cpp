/*
 * Turns device records and tour settings into the XML text a decoder plays from. FormatEntry
 * writes one stream element from a record, BuildPlayEntry finds the record for a camera key, and
 * the camera and patrol builders wrap the elements in scheme entries. No state is kept between
 * calls, and a name that matches nothing shows up as missing text, not as an error. MaskPasswords
 * works on the finished text and relies on the escaping done by FormatEntry to find where a value
 * ends.
 */
#include "wallmap/PlayList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/PeerXml.h"

namespace playlist {
namespace {

// The strnlen bound keeps a field that is filled to its last byte, with no terminator, from being
// read past its end.
std::string Esc(const char* field, size_t size) {
  return kavo::xml::XmlEscape(std::string_view(field, strnlen(field, size)), false);
}

// How many indexed entries a tour point's layout code asks for; 0: one
// entry without index. The tour editor stores "0" one pane, "1" four,
// "9" nine, "16" sixteen.
int IndexedEntries(const char* dispMode) {
  switch (std::atoi(dispMode)) {
    case 1: return 4;
    case 9: return 9;
    case 16: return 16;
    default: return 0;
  }
}

}  // namespace

std::string FormatEntry(const DevInfo& dev, bool subStream, int index) {
  std::string path;
  // For DevType 0 the index alone picks the path and subStream has no effect: index 2 gives
  // "h264cif", index 0 gives "h264-" plus the Resolution field.
  if (dev.DevType == 0) path = index > 0 ? "h264cif" : "h264-" + Esc(dev.Resolution, sizeof dev.Resolution);
  else path = subStream ? "mpeg4cif" : "mpeg4";
  std::string out = "<PlayEntry  ";
  if (index > 0) out += "PlayIndex=\"" + std::to_string(index) + "\" ";
  out += "Username=\"" + Esc(dev.LoginName, sizeof dev.LoginName) + "\" Password=\"" +
         Esc(dev.LoginPsw, sizeof dev.LoginPsw) + "\" Url=\"rtsp://" + Esc(dev.IPAddr, sizeof dev.IPAddr) + ":" +
         std::to_string(dev.VideoPort) + "/" + path + "\"  RtspOverTcp=\"" + std::to_string(dev.RtpOverRtsp) +
         "\" PtzPort=\"" + std::to_string(dev.PtzPort) + "\" />";
  return out;
}

std::string BuildPlayEntry(const DevInfoList& devices, const std::string& key, int index) {
  // ParseStreamName is not told the size of name, so the limit is kept here: a key of 255
  // characters plus its terminator just fits.
  if (key.empty() || key.size() >= 256) return {};
  char name[256];
  int stream = 0;
  ParseStreamName(key.c_str(), name, &stream);
  std::string entry;
  for (const DevInfo& dev : devices)
    if (std::strcmp(dev.DevName, name) == 0) entry = FormatEntry(dev, stream == 1, index);
  return entry;
}

std::string BuildCameraPlayList(const DevInfoList& devices, const std::string& camera) {
  return "<PlayListConfig><SchemeEntry SchemeMode=\"0\" PlayTime=\"30\">" +
         BuildPlayEntry(devices, camera + ":" + g_szMainStream, 0) + "</SchemeEntry></PlayListConfig>";
}

std::string BuildPatrolPlayList(const DevInfoList& devices, const std::list<PatrolInfo>& tours,
                                const std::string& decoder) {
  if (decoder.empty()) return {};
  std::string text;
  for (const PatrolInfo& tour : tours) {
    if (strnlen(tour.DecodeName, sizeof tour.DecodeName) != decoder.size() || decoder != tour.DecodeName) continue;
    text = "<PlayListConfig>";
    for (const PatrolPointInfo& p : tour.lstPoint) {
      text += "<SchemeEntry SchemeMode=\"" + Esc(p.DispMode, sizeof p.DispMode) + "\" PlayTime=\"" +
              Esc(p.StayTime, sizeof p.StayTime) + "\">";
      const int indexed = IndexedEntries(p.DispMode);
      if (indexed == 0) {
        text += BuildPlayEntry(devices, std::string(p.DevName[0], strnlen(p.DevName[0], 256)), 0);
      } else {
        // A pane without a camera adds nothing but still uses up its number: with DispMode "1" and
        // cameras in panes 0 and 2 only, the entries carry PlayIndex 1 and 3.
        for (int i = 0; i < indexed; ++i)
          text += BuildPlayEntry(devices, std::string(p.DevName[i], strnlen(p.DevName[i], 256)), i + 1);
      }
      text += "</SchemeEntry>";
    }
    text += "</PlayListConfig>";
  }
  return text;
}

std::string MaskPasswords(const std::string& text) {
  static const std::string kAttr = "Password=\"";
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(kAttr, from);
    if (at == std::string::npos) break;
    const size_t value = at + kAttr.size();
    const size_t close = text.find('"', value);
    out.append(text, from, value - from);
    if (close == std::string::npos) return out + "\"";
    // Resuming at the closing quote drops just the value: Password="abc" becomes Password="". With
    // no closing quote the rest of the text is dropped, since it may all be password.
    from = close;
  }
  return out.append(text, from, std::string::npos);
}

}  // namespace playlist
