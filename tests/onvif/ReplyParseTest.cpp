// Parsing devices' replies: shapes seen from real cameras (other prefixes,
// default namespaces, SOAP 1.1 faults), and replies that are broken, cut,
// oversized or hostile. Nothing may crash; errors come back as codes.
#include <gtest/gtest.h>

#include <random>

#include "sdk/vistel/OnvifEvents.h"
#include "sdk/vistel/OnvifReplies.h"
#include "sdk/vistel/VistelErrors.h"
#include "sdk/vistel/WsDiscovery.h"
#include "sdk/vistel/WsSecurity.h"

using namespace vistel;

namespace {

// Wraps a body in a SOAP 1.2 envelope that declares tds, trt, tt, tptz, tev, wsnt and wsa, so test
// bodies can use those prefixes without declaring them. The envelope's own prefix is a parameter
// because devices choose it freely. A body that itself uses envelope elements, such as a Fault,
// must use the same prefix as the one passed here, or its tags would have an undeclared prefix.
std::string Env12(const std::string& body, const char* prefix = "env") {
  std::string p = prefix;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + ":Envelope xmlns:" + p +
         "=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
         "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
         "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" "
         "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" xmlns:wsa=\"http://www.w3.org/2005/08/addressing\"><" +
         p + ":Body>" + body + "</" + p + ":Body></" + p + ":Envelope>";
}

// Written with the s: prefix, so it has to go through Env12(kAuthFault12, "s"); the default "env"
// would leave s: undeclared.
const char* kAuthFault12 =
    "<s:Fault><s:Code><s:Value>s:Sender</s:Value><s:Subcode><s:Value>ter:NotAuthorized</s:Value></s:Subcode>"
    "</s:Code><s:Reason><s:Text xml:lang=\"en\">Sender not Authorized</s:Text></s:Reason></s:Fault>";

}  // namespace

TEST(ReplyFaults, MapToCodes) {
  // In the nested case the outer subcode is InvalidArgVal and the inner one FailedAuthentication.
  // The inner one must win, both for the result and for the reported text; stopping at the first
  // level would turn a login failure into an ordinary fault. The SOAP 1.1 case has no Subcode
  // element, so its subcode stays empty although the result is still kOvfAuth.
  struct Case {
    const char* name;
    std::string xml;
    int result;
    const char* subcode;
  } cases[] = {
      {"ter:NotAuthorized", Env12(kAuthFault12, "s"), kOvfAuth, "NotAuthorized"},
      {"wsse:FailedAuthentication in a deeper subcode",
       Env12("<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>ter:InvalidArgVal"
             "</env:Value><env:Subcode><env:Value>wsse:FailedAuthentication</env:Value></env:Subcode></env:Subcode>"
             "</env:Code><env:Reason><env:Text>bad</env:Text></env:Reason></env:Fault>"),
       kOvfAuth, "FailedAuthentication"},
      {"SOAP 1.1 fault",
       "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
       "<SOAP-ENV:Fault><faultcode>wsse:FailedAuthentication</faultcode><faultstring>no</faultstring>"
       "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>",
       kOvfAuth, ""},
      {"other fault",
       Env12("<env:Fault><env:Code><env:Value>env:Receiver</env:Value><env:Subcode><env:Value>ter:ActionNotSupported"
             "</env:Value></env:Subcode></env:Code><env:Reason><env:Text>no</env:Text></env:Reason></env:Fault>"),
       kOvfFault, "ActionNotSupported"},
  };
  for (const Case& c : cases) {
    XmlDoc doc;
    SoapFault f;
    // No case contains an element called Anything, so the result has to come from the fault,
    // before a missing response element could be reported.
    EXPECT_EQ(OpenReply(c.xml, doc, "Anything", nullptr, &f), c.result) << c.name;
    EXPECT_EQ(f.subcode, c.subcode) << c.name;
  }
}

// Each reply fails at a different stage: no XML at all, no root element, a cut tag, a root that is
// no envelope, an envelope without a Body, and a Body holding another operation's response. They
// share one code, so a caller can't tell them apart by the result.
TEST(ReplyParsing, MalformedRepliesAreParseErrors) {
  DeviceInformation info;
  const std::string deep = std::string(200, '<') + "a";
  std::string nested;
  // A hundred <a> elements are opened and not closed, so the parser meets both deep nesting and an
  // </env:Body> that doesn't match the innermost open element.
  for (int i = 0; i < 100; ++i) nested += "<a>";
  const std::string cases[] = {
      "",
      "not xml at all",
      "<?xml version=\"1.0\"?>",
      Env12("<tds:GetDeviceInformationResponse><tds:Model>x</tds:Mod"),  // cut
      "<html><body>401</body></html>",
      "<s:Envelope xmlns:s=\"x\"></s:Envelope>",  // no body
      Env12("<tds:SomethingElseResponse/>"),
      Env12(nested),
      deep,
  };
  // The failure message is cut to 80 characters to keep long replies readable; substr(0, 80) is
  // also valid for the empty reply, since position 0 equals its size.
  for (const std::string& xml : cases) EXPECT_EQ(ParseDeviceInformation(xml, info), kOvfParse) << xml.substr(0, 80);
}

// There are no prefixes here: the envelope and the response each set a default namespace, and the
// inner one takes over for its children. Lookups that compare literal names such as tds:Model
// would find nothing.
TEST(ReplyParsing, DeviceInformationWithDefaultNamespaceAndEntities) {
  std::string xml =
      "<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\"><Body>"
      "<GetDeviceInformationResponse xmlns=\"http://www.onvif.org/ver10/device/wsdl\">"
      "<Manufacturer>A &amp; B</Manufacturer><Model> IPC-1 </Model><FirmwareVersion>V5.5</FirmwareVersion>"
      "<SerialNumber>SN&#x41;</SerialNumber><HardwareId>1</HardwareId></GetDeviceInformationResponse></Body></"
      "Envelope>";
  DeviceInformation info;
  ASSERT_EQ(ParseDeviceInformation(xml, info), kOvfOk);
  EXPECT_EQ(info.manufacturer, "A & B");
  // The blanks around " IPC-1 " in the reply are trimmed.
  EXPECT_EQ(info.model, "IPC-1");
  // &#x41; is the character reference for A, so "SN&#x41;" reads as "SNA".
  EXPECT_EQ(info.serial, "SNA");
}

// The device uses ns1 and ns2 and declares them on the response element instead of the envelope.
// Nothing may depend on the usual tds and tt.
TEST(ReplyParsing, CapabilitiesWithOddPrefixes) {
  std::string xml = Env12(
      "<ns1:GetCapabilitiesResponse xmlns:ns1=\"http://www.onvif.org/ver10/device/wsdl\" "
      "xmlns:ns2=\"http://www.onvif.org/ver10/schema\"><ns1:Capabilities>"
      "<ns2:Device><ns2:XAddr>http://10.1.1.5/onvif/device_service</ns2:XAddr></ns2:Device>"
      "<ns2:Events><ns2:XAddr>http://10.1.1.5/onvif/Events</ns2:XAddr>"
      "<ns2:WSPullPointSupport>true</ns2:WSPullPointSupport></ns2:Events>"
      "<ns2:Media><ns2:XAddr>http://10.1.1.5/onvif/Media</ns2:XAddr></ns2:Media></ns1:Capabilities>"
      "</ns1:GetCapabilitiesResponse>");
  Capabilities caps;
  ASSERT_EQ(ParseCapabilities(xml, caps), kOvfOk);
  EXPECT_EQ(caps.events, "http://10.1.1.5/onvif/Events");
  EXPECT_EQ(caps.media, "http://10.1.1.5/onvif/Media");
  // The reply has no PTZ section. That is a valid answer for a fixed camera, so parsing succeeds
  // and the address is left empty.
  EXPECT_EQ(caps.ptz, "");
  EXPECT_TRUE(caps.pullPoint);
}

// The token is what later requests use to name a profile, so an entry without one is dropped
// instead of failing the whole reply: three entries go in and two come out.
TEST(ReplyParsing, ProfilesSkipTokenlessEntriesAndReadResolution) {
  std::string xml = Env12(
      "<trt:GetProfilesResponse>"
      "<trt:Profiles token=\"main\" fixed=\"true\"><tt:Name>main</tt:Name><tt:VideoEncoderConfiguration token=\"e\">"
      "<tt:Resolution><tt:Width>2560</tt:Width><tt:Height>1440</tt:Height></tt:Resolution>"
      "</tt:VideoEncoderConfiguration><tt:PTZConfiguration token=\"z\"/></trt:Profiles>"
      "<trt:Profiles><tt:Name>no token</tt:Name></trt:Profiles>"
      "<trt:Profiles token=\"sub\"><tt:Name>sub</tt:Name></trt:Profiles></trt:GetProfilesResponse>");
  std::vector<MediaProfile> p;
  ASSERT_EQ(ParseProfiles(xml, p), kOvfOk);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].token, "main");
  EXPECT_EQ(p[0].width, 2560);
  EXPECT_EQ(p[0].height, 1440);
  // An empty PTZConfiguration element is enough to set the flag; its content isn't needed.
  EXPECT_TRUE(p[0].ptz);
  // Index 1 is "sub", the third entry in the XML, because the tokenless one was skipped. It has no
  // encoder configuration, so its width is 0 and the profile is still kept.
  EXPECT_EQ(p[1].width, 0);
  EXPECT_FALSE(p[1].ptz);
}

TEST(ReplyParsing, StreamUriMissingIsAnError) {
  std::string uri;
  EXPECT_EQ(ParseStreamUri(Env12("<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>rtsp://h/1</tt:Uri>"
                                 "</trt:MediaUri></trt:GetStreamUriResponse>"),
                           uri),
            kOvfOk);
  EXPECT_EQ(uri, "rtsp://h/1");
  // A MediaUri without a Uri must be an error; success with an empty address would send the caller
  // on to open nothing.
  EXPECT_EQ(ParseStreamUri(Env12("<trt:GetStreamUriResponse><trt:MediaUri/></trt:GetStreamUriResponse>"), uri),
            kOvfParse);
}

// Hour, minute and second come before the date in this reply, and the fields are combined as UTC:
// 2024-05-01 10:20:30 gives 1714558830.
TEST(ReplyParsing, SystemDateAndTimeValidatesFields) {
  time_t t = 0;
  std::string good = Env12(
      "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:UTCDateTime><tt:Time><tt:Hour>10</tt:Hour>"
      "<tt:Minute>20</tt:Minute><tt:Second>30</tt:Second></tt:Time><tt:Date><tt:Year>2024</tt:Year>"
      "<tt:Month>5</tt:Month><tt:Day>1</tt:Day></tt:Date></tt:UTCDateTime></tds:SystemDateAndTime>"
      "</tds:GetSystemDateAndTimeResponse>");
  ASSERT_EQ(ParseSystemDateAndTime(good, t), kOvfOk);
  EXPECT_EQ(t, 1714558830);
  std::string bad = good;
  // The 11 characters replaced are the opening tag and the digit 5, so the closing tag stays and
  // the XML is still well formed. Month 13 therefore has to be refused by the range check;
  // mktime-style normalising would quietly turn it into January of the next year.
  bad.replace(bad.find("<tt:Month>5"), 11, "<tt:Month>13");
  EXPECT_EQ(ParseSystemDateAndTime(bad, t), kOvfParse);
  // The response element is present but holds no UTCDateTime, which must not be read as time 0.
  std::string noUtc = Env12(
      "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime/></tds:GetSystemDateAndTimeResponse>");
  EXPECT_EQ(ParseSystemDateAndTime(noUtc, t), kOvfParse);
}

// The reference parameters are kept as XML text because PullMessagesRequest puts them back into
// its header. The text has to carry its own xmlns:dom0 declaration, since the new envelope doesn't
// declare that prefix.
TEST(ReplyParsing, PullPointWithReferenceParametersKeepsTheirNamespace) {
  std::string xml = Env12(
      "<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference>"
      "<wsa:Address>http://10.0.0.3/onvif/Subscription?Idx=3</wsa:Address>"
      "<wsa:ReferenceParameters><dom0:SubscriptionId xmlns:dom0=\"http://www.example.com/sub\">3</dom0:SubscriptionId>"
      "</wsa:ReferenceParameters></tev:SubscriptionReference>"
      "<wsnt:CurrentTime>2024-05-01T10:20:30Z</wsnt:CurrentTime>"
      "<wsnt:TerminationTime>2024-05-01T10:21:30Z</wsnt:TerminationTime></tev:CreatePullPointSubscriptionResponse>");
  PullPoint pp;
  ASSERT_EQ(ParseCreatePullPoint(xml, pp), kOvfOk);
  EXPECT_EQ(pp.address, "http://10.0.0.3/onvif/Subscription?Idx=3");
  EXPECT_EQ(pp.referenceParameters,
            "<dom0:SubscriptionId xmlns:dom0=\"http://www.example.com/sub\">3</dom0:SubscriptionId>");
  // Both times come from the device's clock, so their difference, 10:21:30 minus 10:20:30, gives
  // the lease in seconds even when that clock is wrong.
  EXPECT_EQ(pp.terminationTime - pp.currentTime, 60);
}

// Five notifications cover two motion topics, a digital input, a topic that is no alarm, and one
// without a Message element. Each alarm topic names its state item differently (State, IsMotion,
// LogicalState), and both "true" and "1" count as on.
TEST(ReplyParsing, NotificationsAndAlarmMapping) {
  std::string xml = Env12(
      "<tev:PullMessagesResponse><tev:CurrentTime>2024-05-01T10:20:30Z</tev:CurrentTime>"
      "<wsnt:NotificationMessage><wsnt:Topic Dialect=\"x\">tns1:VideoSource/MotionAlarm</wsnt:Topic><wsnt:Message>"
      "<tt:Message UtcTime=\"2024-05-01T10:20:29.250Z\" PropertyOperation=\"Changed\"><tt:Source>"
      "<tt:SimpleItem Name=\"Source\" Value=\"VS1\"/></tt:Source><tt:Data><tt:SimpleItem Name=\"State\" "
      "Value=\"true\"/>"
      "</tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>"
      "<wsnt:NotificationMessage><wsnt:Topic>tns1:RuleEngine/tnsx:CellMotionDetector/Motion</wsnt:Topic><wsnt:Message>"
      "<tt:Message UtcTime=\"2024-05-01T10:20:29Z\"><tt:Data><tt:SimpleItem Name=\"IsMotion\" Value=\"1\"/></tt:Data>"
      "</tt:Message></wsnt:Message></wsnt:NotificationMessage>"
      "<wsnt:NotificationMessage><wsnt:Topic>tns1:Device/Trigger/DigitalInput</wsnt:Topic><wsnt:Message>"
      "<tt:Message><tt:Data><tt:SimpleItem Name=\"LogicalState\" Value=\"false\"/></tt:Data></tt:Message>"
      "</wsnt:Message></wsnt:NotificationMessage>"
      "<wsnt:NotificationMessage><wsnt:Topic>tns1:Monitoring/ProcessorUsage</wsnt:Topic><wsnt:Message>"
      "<tt:Message><tt:Data><tt:SimpleItem Name=\"Value\" Value=\"12\"/></tt:Data></tt:Message></wsnt:Message>"
      "</wsnt:NotificationMessage>"
      "<wsnt:NotificationMessage><wsnt:Topic>broken</wsnt:Topic></wsnt:NotificationMessage>"
      "</tev:PullMessagesResponse>");
  std::vector<Notification> n;
  ASSERT_EQ(ParsePullMessages(xml, n), kOvfOk);
  // The entry with topic "broken" has no Message and is dropped; the other four keep their order.
  ASSERT_EQ(n.size(), 4u);
  bool active = false;
  EXPECT_EQ(AlarmTypeOf(n[0], active), 14);
  EXPECT_TRUE(active);
  // The prefix is removed from every path segment, not just the first: tnsx: in the middle goes as
  // well as tns1:. Prefixes are the device's choice, so topics can be compared only without them.
  EXPECT_EQ(NormalizeTopic(n[1].topic), "RuleEngine/CellMotionDetector/Motion");
  EXPECT_EQ(AlarmTypeOf(n[1], active), 14);
  EXPECT_TRUE(active);
  EXPECT_EQ(AlarmTypeOf(n[2], active), 16);
  // active was true after the previous call, so this also proves that the function writes false
  // instead of leaving the variable alone.
  EXPECT_FALSE(active);
  // Type 0 means the topic is no alarm.
  EXPECT_EQ(AlarmTypeOf(n[3], active), 0);
  uint16_t t[8];
  // The eight fields hold local time, with the month counted from 1, the weekday in third place
  // and the milliseconds last.
  FillAlarmTime(n[0].utcTime, t);
  time_t utc = 0;
  ASSERT_TRUE(ParseXsDateTime("2024-05-01T10:20:29Z", utc));
  tm lt{};
  // The expected values go through localtime_r as well, so the test holds in whatever time zone
  // the machine is set to. tm_mon counts from 0, hence the + 1 below.
  localtime_r(&utc, &lt);
  EXPECT_EQ(t[0], 2024);
  EXPECT_EQ(t[1], lt.tm_mon + 1);
  EXPECT_EQ(t[2], lt.tm_wday);
  EXPECT_EQ(t[3], lt.tm_mday);
  EXPECT_EQ(t[4], lt.tm_hour);
  EXPECT_EQ(t[6], 29);
  EXPECT_EQ(t[7], 250);
}

// One CAlarmEdges object is fed a sequence, so each line depends on the state left by the ones
// before it and they can't be reordered. A report returns the alarm type when a source goes from
// off to on, and 0 otherwise.
TEST(AlarmEdges, OnlyRisingChangesAreReported) {
  auto motion = [](bool on, const char* op, const char* source = "VS1") {
    Notification n;
    n.topic = "tns1:VideoSource/MotionAlarm";
    n.operation = op;
    n.source = {{"Source", source}};
    n.data = {{"State", on ? "true" : "false"}};
    return n;
  };
  CAlarmEdges edges;
  EXPECT_EQ(edges.Report(motion(true, "Initialized")), 0);  // state learnt, not reported
  EXPECT_EQ(edges.Report(motion(true, "Changed")), 0);      // still on
  EXPECT_EQ(edges.Report(motion(false, "Changed")), 0);
  EXPECT_EQ(edges.Report(motion(true, "Changed")), 14);
  // VS2 has not been seen before, yet a first "Changed" with state on is reported. Compare the
  // first line, where "Initialized" merely tells the current state.
  EXPECT_EQ(edges.Report(motion(true, "Changed", "VS2")), 14);  // another source has its own state
  // VS1 is already on, so a message without an operation brings no new edge.
  EXPECT_EQ(edges.Report(motion(true, "")), 0);
}

TEST(XsDateTime, Forms) {
  time_t t = 0;
  int ms = -1;
  EXPECT_TRUE(ParseXsDateTime("2024-05-01T10:20:30Z", t, &ms));
  EXPECT_EQ(t, 1714558830);
  // ms started at -1, so 0 shows that it is written even when the text has no fraction.
  EXPECT_EQ(ms, 0);
  // The offset is subtracted: 18:20:30 at +08:00 is 10:20:30 UTC. The fraction is scaled by its
  // position, so ".5" means 500 ms and not 5.
  EXPECT_TRUE(ParseXsDateTime("2024-05-01T18:20:30.5+08:00", t, &ms));
  EXPECT_EQ(t, 1714558830);
  EXPECT_EQ(ms, 500);
  // A time without a zone is accepted, and the milliseconds argument may be left out.
  EXPECT_TRUE(ParseXsDateTime("2024-05-01T10:20:30", t));
  // The refused forms are an empty text, a date alone, month 13, text after the Z, a point with no
  // digits after it, and a letter inside the year.
  for (const char* bad : {"", "2024-05-01", "2024-13-01T10:20:30Z", "2024-05-01T10:20:30Zjunk", "2024-05-01T10:20:30.Z",
                          "x024-05-01T10:20:30Z"})
    EXPECT_FALSE(ParseXsDateTime(bad, t)) << bad;
}

TEST(DiscoveryParsing, ProbeMatchesPreferIpv4Http) {
  std::string xml =
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
      "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
      "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><SOAP-ENV:Body><d:ProbeMatches><d:ProbeMatch>"
      "<wsa:EndpointReference><wsa:Address>urn:uuid:1</wsa:Address></wsa:EndpointReference>"
      "<d:Types>dn:NetworkVideoTransmitter</d:Types><d:XAddrs>http://[fe80::1]/onvif/device_service  "
      "https://127.0.0.5/onvif/device_service http://127.0.0.5:8080/onvif/device_service</d:XAddrs>"
      "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  std::vector<ProbeMatch> m;
  ASSERT_EQ(ParseProbeMatches(xml, m), kOvfOk);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].endpoint, "urn:uuid:1");
  // Two blanks follow the first address; they must not produce an empty fourth entry.
  ASSERT_EQ(m[0].xaddrs.size(), 3u);
  // The first address is IPv6 and the second is https, so the third wins although it is last in
  // the list.
  EXPECT_EQ(PreferredXAddr(m[0].xaddrs), "http://127.0.0.5:8080/onvif/device_service");
  // Plain http counts for more than a numeric IPv4 host: the host name over http beats the IPv4
  // address over https.
  EXPECT_EQ(PreferredXAddr({"http://cam.local/onvif", "https://1.2.3.4/x"}), "http://cam.local/onvif");
  EXPECT_EQ(PreferredXAddr({}), "");
  EXPECT_EQ(ParseProbeMatches("<a/>", m), kOvfParse);
}

// Cut, flipped and spliced variants of valid replies: every parser must
// return a code without crashing (run under the sanitizers as well).
TEST(ReplyFuzz, MutatedRepliesNeverCrash) {
  std::vector<std::string> seeds = {
      Env12("<tds:GetDeviceInformationResponse><tds:Manufacturer>M</tds:Manufacturer></"
            "tds:GetDeviceInformationResponse>"),
      Env12("<trt:GetProfilesResponse><trt:Profiles token=\"a\"><tt:VideoEncoderConfiguration><tt:Resolution>"
            "<tt:Width>1</tt:Width><tt:Height>2</tt:Height></tt:Resolution></tt:VideoEncoderConfiguration>"
            "</trt:Profiles></trt:GetProfilesResponse>"),
      Env12("<tev:PullMessagesResponse><wsnt:NotificationMessage><wsnt:Topic>tns1:VideoSource/MotionAlarm</wsnt:Topic>"
            "<wsnt:Message><tt:Message UtcTime=\"2024-05-01T10:20:29Z\"><tt:Data><tt:SimpleItem Name=\"State\" "
            "Value=\"true\"/></tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>"
            "</tev:PullMessagesResponse>"),
      Env12(kAuthFault12, "s"),
  };
  // The fixed seed repeats the same mutations on every run, so a failing round can be reproduced.
  std::mt19937 rng(12345);
  // The list has a NUL byte in the middle, which is why its length is sizeof minus 1 (dropping
  // just the literal's own terminator) and not strlen, which would stop at the embedded one.
  const char kBytes[] = "<>/=\"':&;#x \0\xff\xe4";
  for (int round = 0; round < 3000; ++round) {
    std::string xml = seeds[round % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 8);
    // Erasing or cutting can empty the text, and the next rng() % xml.size() would then divide by
    // zero, so the loop stops there.
    for (int e = 0; e < edits && !xml.empty(); ++e) {
      size_t at = rng() % xml.size();
      switch (rng() % 4) {
        case 0: xml[at] = kBytes[rng() % (sizeof kBytes - 1)]; break;
        // erase stops at the end of the string, so a count running past it is fine.
        case 1: xml.erase(at, 1 + rng() % 16); break;
        case 2: xml.insert(at, seeds[rng() % seeds.size()].substr(0, rng() % 64)); break;
        // Cuts the reply at a random point, as a dropped connection would; at 0 leaves it empty.
        case 3: xml.resize(at); break;
      }
    }
    DeviceInformation info;
    std::vector<MediaProfile> profiles;
    std::vector<Notification> notes;
    std::vector<ProbeMatch> matches;
    PullPoint pp;
    time_t t;
    // Every parser gets every mutant, including replies meant for another operation. The return
    // codes are ignored because some mutants are still valid, so neither success nor failure can
    // be expected.
    ParseDeviceInformation(xml, info);
    ParseProfiles(xml, profiles);
    ParsePullMessages(xml, notes);
    ParseCreatePullPoint(xml, pp);
    ParseSystemDateAndTime(xml, t);
    ParseProbeMatches(xml, matches);
    // Whatever notifications were collected go on to the alarm functions, so damaged topics,
    // values and time texts reach them too.
    for (const Notification& n : notes) {
      bool active;
      AlarmTypeOf(n, active);
      uint16_t fields[8];
      FillAlarmTime(n.utcTime, fields);
    }
  }
  SUCCEED();
}
