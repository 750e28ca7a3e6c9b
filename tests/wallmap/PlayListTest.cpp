// The decoder play lists, byte for byte: entries by device type, stream and
// play index, the one-camera list, tours by layout code, escaping and the
// masked log text.
#include <gtest/gtest.h>

#include <cstring>

#include "sys/TextCodec.h"
#include "wallmap/PlayList.h"

namespace {

// Compares the text made by the playlist functions with exact strings, including the double spaces
// between attributes. A key of the form "name:stream" is looked up in the device list and becomes
// one PlayEntry; a camera list wraps one such entry, and a tour turns each of its points into a
// SchemeEntry. The tour test builds its expected text with BuildPlayEntry, whose own output is
// pinned by the first test, so a failure there should be looked at first. MaskPasswords works on
// the finished text.
DevInfo Camera(const char* name, int type, const char* ip, int port, const char* user, const char* password,
               const char* resolution = "cif", int overTcp = 1, int ptzPort = 5000) {
  DevInfo d{};
  kavo::CopyField(d.DevName, name);
  kavo::CopyField(d.IPAddr, ip);
  kavo::CopyField(d.LoginName, user);
  kavo::CopyField(d.LoginPsw, password);
  kavo::CopyField(d.Resolution, resolution);
  d.DevType = type;
  d.VideoPort = port;
  d.RtpOverRtsp = overTcp;
  d.PtzPort = ptzPort;
  return d;
}

// The position of a key in the vector is its slot in DevName, and that position matters for the
// play index. An empty string keeps a slot vacant. There must not be more keys than slots, as the
// loop does not check.
PatrolPointInfo Point(const char* dispMode, const char* stay, std::vector<const char*> keys) {
  PatrolPointInfo p{};
  kavo::CopyField(p.DispMode, dispMode);
  kavo::CopyField(p.StayTime, stay);
  for (size_t i = 0; i < keys.size(); ++i) kavo::CopyField(p.DevName[i], keys[i]);
  return p;
}

// The decoder name is what BuildPatrolPlayList selects by.
PatrolInfo Tour(const char* decoder, std::list<PatrolPointInfo> points) {
  PatrolInfo t{};
  kavo::CopyField(t.DecodeName, decoder);
  t.lstPoint = std::move(points);
  return t;
}

// The two devices differ in type, port, login, resolution and transport, so a value taken from the
// wrong one shows up in the text.
const DevInfoList kDevices = {
    Camera("dvs", 0, "127.0.0.5", 554, "admin", "pw", "cif", 0, 6000),
    Camera("ipc", 1, "127.0.0.6", 8554, "op", "secret", "D1", 1, 5000),
};

}  // namespace

TEST(PlayList, EntriesByTypeStreamAndIndex) {
  struct Case {
    const char* key;
    int index;
    const char* want;
  };
  // Type 0 puts the resolution into the main stream's URL, "cif" giving h264-cif, while type 1
  // uses the fixed name mpeg4 although its resolution is "D1". PlayIndex is written only for an
  // index other than 0. A key that matches no device gives an empty string, not an empty element.
  const std::vector<Case> cases = {
      {"dvs:MainStream", 0,
       "<PlayEntry  Username=\"admin\" Password=\"pw\" Url=\"rtsp://127.0.0.5:554/h264-cif\"  RtspOverTcp=\"0\" "
       "PtzPort=\"6000\" />"},
      {"dvs:SubStream", 3,
       "<PlayEntry  PlayIndex=\"3\" Username=\"admin\" Password=\"pw\" Url=\"rtsp://127.0.0.5:554/h264cif\"  "
       "RtspOverTcp=\"0\" PtzPort=\"6000\" />"},
      {"ipc:MainStream", 0,
       "<PlayEntry  Username=\"op\" Password=\"secret\" Url=\"rtsp://127.0.0.6:8554/mpeg4\"  RtspOverTcp=\"1\" "
       "PtzPort=\"5000\" />"},
      {"ipc:SubStream", 0,
       "<PlayEntry  Username=\"op\" Password=\"secret\" Url=\"rtsp://127.0.0.6:8554/mpeg4cif\"  RtspOverTcp=\"1\" "
       "PtzPort=\"5000\" />"},
      {"ipc:SubStream", 16,
       "<PlayEntry  PlayIndex=\"16\" Username=\"op\" Password=\"secret\" Url=\"rtsp://127.0.0.6:8554/mpeg4cif\"  "
       "RtspOverTcp=\"1\" PtzPort=\"5000\" />"},
      {"ipc", 0,  // no colon: the whole key, sub stream
       "<PlayEntry  Username=\"op\" Password=\"secret\" Url=\"rtsp://127.0.0.6:8554/mpeg4cif\"  RtspOverTcp=\"1\" "
       "PtzPort=\"5000\" />"},
      {"ipc:Other", 0, ""},  // another ending: the whole key "ipc:Other" names no device
      {"nobody:MainStream", 0, ""},
      {"", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(playlist::BuildPlayEntry(kDevices, c.key, c.index), c.want) << c.key;
}

TEST(PlayList, TheLastDeviceOfTheNameGivesTheEntry) {
  DevInfoList devices = kDevices;
  // Same name as an existing device but another address, so the address in the entry tells which
  // of the two was used.
  devices.push_back(Camera("ipc", 1, "127.0.0.9", 554, "later", "x"));
  EXPECT_NE(playlist::BuildPlayEntry(devices, "ipc:MainStream", 0).find("127.0.0.9"), std::string::npos);
}

TEST(PlayList, OneCameraAlwaysPlaysItsMainStream) {
  // The bare name "ipc" gives the main stream here, whereas BuildPlayEntry takes the sub stream
  // for the same key. The list has a single scheme with mode 0 and 30 as its play time, and its
  // entry has no PlayIndex.
  EXPECT_EQ(playlist::BuildCameraPlayList(kDevices, "ipc"),
            "<PlayListConfig><SchemeEntry SchemeMode=\"0\" PlayTime=\"30\">"
            "<PlayEntry  Username=\"op\" Password=\"secret\" Url=\"rtsp://127.0.0.6:8554/mpeg4\"  RtspOverTcp=\"1\" "
            "PtzPort=\"5000\" />"
            "</SchemeEntry></PlayListConfig>");
}

TEST(PlayList, AttributeValuesAreEscaped) {
  // The apostrophe stays as it is, because the values stand in double quotes and it cannot end
  // them.
  const DevInfoList devices = {Camera("odd", 0, "127.0.0.7", 554, "a\"b", "p\"<&>'w", "c&d")};
  const std::string entry = playlist::BuildPlayEntry(devices, "odd:MainStream", 0);
  EXPECT_EQ(
      entry,
      "<PlayEntry  Username=\"a&quot;b\" Password=\"p&quot;&lt;&amp;&gt;'w\" Url=\"rtsp://127.0.0.7:554/h264-c&amp;d\""
      "  RtspOverTcp=\"1\" PtzPort=\"5000\" />");
  // Only the password contains a "<", so a remaining &lt; would mean that masking stopped early,
  // for example at the escaped quote inside the value.
  EXPECT_EQ(playlist::MaskPasswords(entry).find("&lt;"), std::string::npos);
}

TEST(PlayList, ToursPickEntriesByLayoutCode) {
  // Modes 0 and 4 use only the first key, without a play index. Mode 1 reads four slots and
  // numbers them from 1: the empty and the unknown key are skipped but still count, so
  // dvs:SubStream gets 4 and not 2, and the fifth key is ignored. Mode 16 numbers from 1 as well.
  const std::list<PatrolInfo> tours = {
      Tour("dec", {Point("0", "10", {"dvs:MainStream", "ipc:MainStream"}),
                   Point("1", "20", {"ipc:SubStream", "", "nobody:MainStream", "dvs:SubStream", "ipc:MainStream"}),
                   Point("16", "5", {"ipc:MainStream"}), Point("4", "7", {"dvs:MainStream", "ipc:MainStream"})}),
      Tour("other", {Point("0", "1", {"ipc:MainStream"})}),
  };
  const std::string text = playlist::BuildPatrolPlayList(kDevices, tours, "dec");
  const std::string dvsMain = playlist::BuildPlayEntry(kDevices, "dvs:MainStream", 0);
  EXPECT_EQ(text,
            "<PlayListConfig>"
            "<SchemeEntry SchemeMode=\"0\" PlayTime=\"10\">" +
                dvsMain +
                "</SchemeEntry>"
                "<SchemeEntry SchemeMode=\"1\" PlayTime=\"20\">" +
                playlist::BuildPlayEntry(kDevices, "ipc:SubStream", 1) +
                playlist::BuildPlayEntry(kDevices, "dvs:SubStream", 4) +
                "</SchemeEntry>"
                "<SchemeEntry SchemeMode=\"16\" PlayTime=\"5\">" +
                playlist::BuildPlayEntry(kDevices, "ipc:MainStream", 1) +
                "</SchemeEntry>"
                "<SchemeEntry SchemeMode=\"4\" PlayTime=\"7\">" +
                dvsMain +
                "</SchemeEntry>"
                "</PlayListConfig>");
  // A decoder without a tour gives no text at all, not even the outer element.
  EXPECT_EQ(playlist::BuildPatrolPlayList(kDevices, tours, "none"), "");
  EXPECT_EQ(playlist::BuildPatrolPlayList(kDevices, tours, ""), "");
}

TEST(PlayList, WithSeveralToursForTheDecoderTheLastCounts) {
  // The earlier tour has a playable camera and the later one does not. The result has the later
  // play time of 2 and no entry, so tours are neither merged nor used as a fallback.
  const std::list<PatrolInfo> tours = {Tour("dec", {Point("0", "1", {"dvs:MainStream"})}),
                                       Tour("dec", {Point("0", "2", {"nobody:MainStream"})})};
  EXPECT_EQ(playlist::BuildPatrolPlayList(kDevices, tours, "dec"),
            "<PlayListConfig><SchemeEntry SchemeMode=\"0\" PlayTime=\"2\"></SchemeEntry></PlayListConfig>")
      << "a list without entries, which the tour button refuses";
}

TEST(PlayList, LoggedListsHaveEveryPasswordEmptied) {
  struct Case {
    const char* in;
    const char* out;
  };
  // An unterminated value is dropped up to the end of the text and gets a closing quote, so a list
  // that was cut off does not show part of a password.
  for (const Case& c : std::vector<Case>{{"<a Password=\"x\" b=\"1\"/><a Password=\"yy\"/>",
                                          "<a Password=\"\" b=\"1\"/><a Password=\"\"/>"},
                                         {"no secrets", "no secrets"},
                                         {"<a Password=\"unterminated", "<a Password=\"\""},
                                         {"Password=\"\"", "Password=\"\""}}) {
    EXPECT_EQ(playlist::MaskPasswords(c.in), c.out) << c.in;
  }
}
