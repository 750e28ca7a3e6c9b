/*
 * Assembles the starting texts of the three XML fuzz targets. Each public list holds a target's
 * own well-formed samples, and With() appends the shared hostile payloads behind them. SeedWriter
 * numbers its files by position in these lists, so adding or moving an entry renames the files
 * after it.
 */
#include "tests/xmlgate/SeedTexts.h"

#include "tests/xmlgate/HostileXml.h"
#include "tools/onvifsim/SimReplies.h"

namespace kavo::test {

std::vector<std::string> HostileSeeds() {
  // The device file is nested 2000 deep instead of the default 50000: at 11 bytes a level that is
  // about 22 KB rather than 550 KB.
  return {NestedHiddenByComment(), NestedHiddenByCdata(), NestedTalkParams(), SlashRepeated(),
          BillionLaughs(),         ExternalEntity(),      DeepDevInfo(2000)};
}

namespace {
std::vector<std::string> With(std::vector<std::string> seeds) {
  // The loop keeps the temporary vector alive to its end, so its strings can be moved out instead
  // of copied.
  for (std::string& s : HostileSeeds()) seeds.push_back(std::move(s));
  return seeds;
}
}  // namespace

std::vector<std::string> GateSeeds() {
  // The three samples here become seed-0 to seed-2 and the seven hostile ones seed-3 to seed-9.
  return With({
      "<?xml version=\"1.0\" encoding=\"GB2312\"?><MESSAGE><MESSAGE_BODY><RA_START_RESPONSE AudioCodec=\"AAC\" "
      "Samplerate=\"16000\" BitsPerSample=\"16\" Channels=\"1\"/></MESSAGE_BODY></MESSAGE>",
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList><Dev><DevName>\xC9\xE3\xCF\xF1\xBB\xFA"
      "</DevName></Dev></DevList></DevInfo>\n",
      "<r a='1' b=\"&amp;&lt;&#x41;\"><?pi x?><!-- c --><![CDATA[<x>]]>t</r>",
  });
}

std::vector<std::string> OnvifSeeds() {
  using namespace onvifsim;
  // Fixed loopback addresses and, below, fixed times keep these replies independent of the
  // machine's network and clock.
  const ServiceUrls urls{"http://127.0.0.1/onvif/device_service", "http://127.0.0.1/onvif/media",
                         "http://127.0.0.1/onvif/ptz", "http://127.0.0.1/onvif/events"};
  SimEvent motion{"tns1:VideoSource/MotionAlarm", "Changed", {{"Source", "VideoSource_1"}}, {{"State", "true"}}, 0};
  return With({
      SystemDateAndTime(1700000000),
      DeviceInformationReply("SN-1"),
      CapabilitiesReply(urls),
      ServicesReply(urls),
      ProfilesReply({{"main", "Main", "rtsp://127.0.0.1/main", 1920, 1080, true}}),
      StreamUriReply("rtsp://127.0.0.1/main"),
      NetworkInterfacesReply(SimNetwork{}),
      PresetsReply({{"1", "Door"}}),
      CreatePullPointReply("http://127.0.0.1/onvif/events/1", 1700000000, 1700000600),
      PullMessagesReply({motion}, 1700000000, 1700000600),
      Fault("Sender", "ter:NotAuthorized", "Sender not authorized"),
      ProbeMatchesReply("urn:uuid:1", "urn:uuid:2", "urn:uuid:3", "http://127.0.0.1/onvif/device_service", 1),
  });
}

std::vector<std::string> CloudSeeds() {
  // The devreginfo element carries a second XML text in escaped form, so this seed also leads to
  // the parsing of a registration inside a reply.
  return With({
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><err>0</err><msg>ok</msg><ip>127.0.0.1</ip>"
      "<p2pserver>127.0.0.2</p2pserver><relaysvrlist>127.0.0.3</relaysvrlist><ls><DevID>1</DevID>"
      "<devsn>SN1</devsn><devname>Cam</devname><devtype>4</devtype><devip>127.0.0.4</devip>"
      "<devisonline>1</devisonline><devchannelcount>4</devchannelcount><devchannelstate>1101</devchannelstate>"
      "<devreginfo>&lt;r&gt;&lt;network&gt;&lt;ip&gt;127.0.0.5&lt;/ip&gt;&lt;web&gt;80&lt;/web&gt;"
      "&lt;/network&gt;&lt;/r&gt;</devreginfo></ls></root>",
      "<root><err>14</err></root>",
      LargeCloudReply(4096),
  });
}

}  // namespace kavo::test
