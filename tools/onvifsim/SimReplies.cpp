/*
 * Builds the camera's SOAP replies as text by joining literals with the caller's values. Each
 * reply function makes its own body and passes it to Envelope, which declares the namespace
 * prefixes the bodies use; E and XmlEscape make text values fit for XML. Nothing is stored between
 * calls and no clock is read, so times, positions and addresses are what the caller passes in.
 * Tokens such as VideoSource_1 and PtzNode_1 link one reply to another and must stay the same in
 * all of them.
 */
#include "SimReplies.h"

#include <cstdio>

#include "sdk/vistel/OnvifRequests.h"
#include "sdk/vistel/SoapXml.h"
#include "sdk/vistel/WsSecurity.h"

namespace onvifsim {
namespace {

using vistel::XmlEscape;

// Escapes the text but not the name, which callers give as a literal with its prefix: E("tt:Hour",
// "7") yields a tt:Hour element holding 7.
std::string E(const char* name, const std::string& text) {
  return std::string("<") + name + ">" + XmlEscape(text) + "</" + name + ">";
}

// Preset and status positions share this one format, so a client can compare the two as text or as
// numbers.
std::string Num(float v) { return vistel::FormatSpeed(v); }

// Breaks the time down in UTC, so the host's time zone has no effect. gmtime_r fills the local t
// instead of a shared buffer, which matters when several connection threads build replies at once.
std::string DateTimeXml(time_t utc) {
  tm t{};
  gmtime_r(&utc, &t);
  // tm_year counts from 1900 and tm_mon from 0. For utc 0 they are 70 and 0, so the reply says
  // year 1970, month 1, day 1. The schema's fields are integers, so no zero padding is needed.
  return "<tt:Time>" + E("tt:Hour", std::to_string(t.tm_hour)) + E("tt:Minute", std::to_string(t.tm_min)) +
         E("tt:Second", std::to_string(t.tm_sec)) + "</tt:Time><tt:Date>" +
         E("tt:Year", std::to_string(t.tm_year + 1900)) + E("tt:Month", std::to_string(t.tm_mon + 1)) +
         E("tt:Day", std::to_string(t.tm_mday)) + "</tt:Date>";
}

// Writes name and value pairs in the order given, duplicates included. An empty list gives an
// empty string, which leaves the surrounding Source or Data element empty.
std::string Items(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string out;
  for (const auto& i : items)
    out += "<tt:SimpleItem Name=\"" + XmlEscape(i.first) + "\" Value=\"" + XmlEscape(i.second) + "\"/>";
  return out;
}

}  // namespace

// Both arguments are finished XML and go in unescaped, so escaping is the job of whoever builds
// them. With no header text the Header element is left out altogether.
std::string Envelope(const std::string& body, const std::string& header) {
  // Prefixes are declared once on the root, and a body using one missing from this list would not
  // parse as namespaced XML. They also matter inside text: the discovery Types value
  // dn:NetworkVideoTransmitter and topics starting with tns1 are resolved against these
  // declarations.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
         "xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\" "
         "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
         "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
         "xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
         "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
         "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
         "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" "
         "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" "
         "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
         "xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\" "
         "xmlns:tns1=\"http://www.onvif.org/ver10/topics\" "
         "xmlns:ter=\"http://www.onvif.org/ver10/error\">" +
         (header.empty() ? std::string() : "<SOAP-ENV:Header>" + header + "</SOAP-ENV:Header>") + "<SOAP-ENV:Body>" +
         body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

// code comes without a prefix, as in Sender, which becomes SOAP-ENV:Sender. subcode must bring its
// own prefix, one that Envelope declares, such as ter. Only reason is free text and is escaped.
std::string Fault(const std::string& code, const std::string& subcode, const std::string& reason) {
  return Envelope("<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:" + code +
                  "</SOAP-ENV:Value><SOAP-ENV:Subcode><SOAP-ENV:Value>" + subcode +
                  "</SOAP-ENV:Value></SOAP-ENV:Subcode></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text "
                  "xml:lang=\"en\">" +
                  XmlEscape(reason) + "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>");
}

// For operations whose response carries no fields: "tptz:StopResponse" gives a body with just that
// empty element. The name needs a prefix that Envelope declares.
std::string Empty(const std::string& qualifiedName) { return Envelope("<" + qualifiedName + "/>"); }

// UTC and local time are the same value because the reply announces zone UTC0 without daylight
// saving; changing the zone would mean shifting the local one. Clients can use this reply to work
// out how far the camera's clock is from their own before they sign requests.
std::string SystemDateAndTime(time_t deviceUtc) {
  return Envelope(
      "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>Manual</tt:DateTimeType>"
      "<tt:DaylightSavings>false</tt:DaylightSavings><tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone>"
      "<tt:UTCDateTime>" +
      DateTimeXml(deviceUtc) + "</tt:UTCDateTime><tt:LocalDateTime>" + DateTimeXml(deviceUtc) +
      "</tt:LocalDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>");
}

// Only the four service addresses vary; the flags are fixed and tell a client what to try.
// WSPullPointSupport is true because events are delivered through pull points, as in
// CreatePullPointReply and PullMessagesReply. The PTZ address is listed whether or not a profile
// has PTZ.
std::string CapabilitiesReply(const ServiceUrls& u) {
  return Envelope(
      "<tds:GetCapabilitiesResponse><tds:Capabilities>"
      "<tt:Device>" +
      E("tt:XAddr", u.device) +
      "<tt:Network><tt:IPFilter>false</tt:IPFilter><tt:ZeroConfiguration>false</tt:ZeroConfiguration>"
      "<tt:IPVersion6>false</tt:IPVersion6><tt:DynDNS>false</tt:DynDNS></tt:Network>"
      "<tt:System><tt:DiscoveryResolve>false</tt:DiscoveryResolve><tt:DiscoveryBye>true</tt:DiscoveryBye>"
      "<tt:RemoteDiscovery>false</tt:RemoteDiscovery><tt:SystemBackup>false</tt:SystemBackup>"
      "<tt:SystemLogging>false</tt:SystemLogging><tt:FirmwareUpgrade>false</tt:FirmwareUpgrade>"
      "<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>40</tt:Minor></tt:SupportedVersions></tt:System>"
      "<tt:Security><tt:TLS1.1>false</tt:TLS1.1><tt:TLS1.2>false</tt:TLS1.2>"
      "<tt:OnboardKeyGeneration>false</tt:OnboardKeyGeneration><tt:AccessPolicyConfig>false</tt:AccessPolicyConfig>"
      "<tt:X.509Token>false</tt:X.509Token><tt:SAMLToken>false</tt:SAMLToken><tt:KerberosToken>false</tt:KerberosToken>"
      "<tt:RELToken>false</tt:RELToken></tt:Security></tt:Device>"
      "<tt:Events>" +
      E("tt:XAddr", u.events) +
      "<tt:WSSubscriptionPolicySupport>false</tt:WSSubscriptionPolicySupport>"
      "<tt:WSPullPointSupport>true</tt:WSPullPointSupport>"
      "<tt:WSPausableSubscriptionManagerInterfaceSupport>false</tt:WSPausableSubscriptionManagerInterfaceSupport>"
      "</tt:Events><tt:Media>" +
      E("tt:XAddr", u.media) +
      "<tt:StreamingCapabilities><tt:RTPMulticast>false</tt:RTPMulticast><tt:RTP_TCP>true</tt:RTP_TCP>"
      "<tt:RTP_RTSP_TCP>true</tt:RTP_RTSP_TCP></tt:StreamingCapabilities></tt:Media>"
      "<tt:PTZ>" +
      E("tt:XAddr", u.ptz) + "</tt:PTZ></tds:Capabilities></tds:GetCapabilitiesResponse>");
}

// Gives the same four addresses as CapabilitiesReply in the newer form. A client may ask for
// either, so a service added or moved in one belongs in the other as well.
std::string ServicesReply(const ServiceUrls& u) {
  // The major version is fixed at 2, so a minor of 40 announces 2.40, the version
  // CapabilitiesReply lists under SupportedVersions.
  auto service = [](const char* ns, const std::string& xaddr, int minor) {
    return "<tds:Service>" + E("tds:Namespace", ns) + E("tds:XAddr", xaddr) + "<tds:Version><tt:Major>2</tt:Major>" +
           E("tt:Minor", std::to_string(minor)) + "</tds:Version></tds:Service>";
  };
  return Envelope("<tds:GetServicesResponse>" + service(vistel::ns::kDevice, u.device, 40) +
                  service(vistel::ns::kMedia, u.media, 40) + service(vistel::ns::kPtz, u.ptz, 40) +
                  service(vistel::ns::kEvents, u.events, 40) + "</tds:GetServicesResponse>");
}

// Only the serial number comes from the caller; the other fields are the same for every simulated
// camera.
std::string DeviceInformationReply(const std::string& serial) {
  return Envelope(
      "<tds:GetDeviceInformationResponse><tds:Manufacturer>Kavo</tds:Manufacturer>"
      "<tds:Model>onvifsim</tds:Model><tds:FirmwareVersion>1.0.0</tds:FirmwareVersion>" +
      E("tds:SerialNumber", serial) + "<tds:HardwareId>sim-1</tds:HardwareId></tds:GetDeviceInformationResponse>");
}

// The caller names the enclosing element, so the same profile can be sent in a list or alone under
// another name. Video source and PTZ configuration are shared by all profiles, while the encoder
// configuration belongs to the one profile.
std::string ProfileXml(const char* element, const SimProfile& p) {
  std::string ptz;
  // Without PTZ the string stays empty and the profile has no PTZConfiguration, which is how a
  // client tells that it cannot be steered. The NodeToken must match the node in NodesReply, and
  // the velocity spaces must be ones that node offers.
  if (p.ptz)
    ptz =
        "<tt:PTZConfiguration token=\"PtzConfig_1\"><tt:Name>PtzConfig_1</tt:Name><tt:UseCount>1</tt:UseCount>"
        "<tt:NodeToken>PtzNode_1</tt:NodeToken>"
        "<tt:DefaultContinuousPanTiltVelocitySpace>http://www.onvif.org/ver10/tptz/PanTiltSpaces/"
        "VelocityGenericSpace</tt:DefaultContinuousPanTiltVelocitySpace>"
        "<tt:DefaultContinuousZoomVelocitySpace>http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace"
        "</tt:DefaultContinuousZoomVelocitySpace><tt:DefaultPTZTimeout>PT10S</tt:DefaultPTZTimeout>"
        "</tt:PTZConfiguration>";
  // The size applies to the encoder only. A 640 by 360 profile still has Bounds of 1920 by 1080,
  // meaning the whole picture scaled down rather than a cut-out.
  std::string w = std::to_string(p.width), h = std::to_string(p.height);
  // The element name has to appear again in the closing tag at the end. The encoder token is
  // derived from the profile's: token Sub gives VideoEncoder_Sub, so encoder tokens are distinct
  // as long as profile tokens are. fixed="true" tells clients the profile cannot be deleted.
  return std::string("<") + element + " token=\"" + XmlEscape(p.token) + "\" fixed=\"true\">" + E("tt:Name", p.name) +
         "<tt:VideoSourceConfiguration token=\"VideoSourceConfig_1\"><tt:Name>VideoSourceConfig_1</tt:Name>"
         "<tt:UseCount>2</tt:UseCount><tt:SourceToken>VideoSource_1</tt:SourceToken>"
         "<tt:Bounds x=\"0\" y=\"0\" width=\"1920\" height=\"1080\"/></tt:VideoSourceConfiguration>"
         "<tt:VideoEncoderConfiguration token=\"VideoEncoder_" +
         XmlEscape(p.token) + "\"><tt:Name>" + XmlEscape(p.name) +
         "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding><tt:Resolution>" + E("tt:Width", w) +
         E("tt:Height", h) +
         "</tt:Resolution><tt:Quality>4</tt:Quality><tt:RateControl><tt:FrameRateLimit>25</tt:FrameRateLimit>"
         "<tt:EncodingInterval>1</tt:EncodingInterval><tt:BitrateLimit>2048</tt:BitrateLimit></tt:RateControl>"
         "<tt:H264><tt:GovLength>50</tt:GovLength><tt:H264Profile>Main</tt:H264Profile></tt:H264>"
         "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>0.0.0.0</tt:IPv4Address></tt:Address>"
         "<tt:Port>0</tt:Port><tt:TTL>0</tt:TTL><tt:AutoStart>false</tt:AutoStart></tt:Multicast>"
         "<tt:SessionTimeout>PT60S</tt:SessionTimeout></tt:VideoEncoderConfiguration>" +
         ptz + "</" + element + ">";
}

// Keeps the order of the vector, which matters to clients that simply take the first profile. An
// empty vector gives a valid response with no profiles.
std::string ProfilesReply(const std::vector<SimProfile>& profiles) {
  std::string body = "<trt:GetProfilesResponse>";
  for (const SimProfile& p : profiles) body += ProfileXml("trt:Profiles", p);
  return Envelope(body + "</trt:GetProfilesResponse>");
}

// The address is escaped, so an ampersand in its query survives the client's XML parser. The two
// false flags and the zero time-out tell the client that the address does not expire.
std::string StreamUriReply(const std::string& uri) {
  return Envelope("<trt:GetStreamUriResponse><trt:MediaUri>" + E("tt:Uri", uri) +
                  "<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>"
                  "<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot><tt:Timeout>PT0S</tt:Timeout>"
                  "</trt:MediaUri></trt:GetStreamUriResponse>");
}

// Describes the single video source. Its token is the SourceToken in ProfileXml and its size
// equals the Bounds there, so these must change together.
std::string VideoSourcesReply() {
  return Envelope(
      "<trt:GetVideoSourcesResponse><trt:VideoSources token=\"VideoSource_1\">"
      "<tt:Framerate>25</tt:Framerate><tt:Resolution><tt:Width>1920</tt:Width>"
      "<tt:Height>1080</tt:Height></tt:Resolution></trt:VideoSources></trt:GetVideoSourcesResponse>");
}

// Presents one interface with a fixed address and DHCP off. prefixLength is a number of bits, not
// a mask: 24 stands for 255.255.255.0.
std::string NetworkInterfacesReply(const SimNetwork& n) {
  return Envelope(
      "<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces token=\"eth0\">"
      "<tt:Enabled>true</tt:Enabled><tt:Info><tt:Name>eth0</tt:Name>" +
      E("tt:HwAddress", n.mac) +
      "<tt:MTU>1500</tt:MTU></tt:Info><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config><tt:Manual>" +
      E("tt:Address", n.address) + E("tt:PrefixLength", std::to_string(n.prefixLength)) +
      "</tt:Manual><tt:DHCP>false</tt:DHCP></tt:Config></tt:IPv4></tds:NetworkInterfaces>"
      "</tds:GetNetworkInterfacesResponse>");
}

// Reports one IPv4 server as set by hand, in line with the DHCP flag of NetworkInterfacesReply.
// Both take their values from a SimNetwork, so passing the same one keeps the network replies
// consistent.
std::string DnsReply(const SimNetwork& n) {
  return Envelope(
      "<tds:GetDNSResponse><tds:DNSInformation><tt:FromDHCP>false</tt:FromDHCP><tt:DNSManual>"
      "<tt:Type>IPv4</tt:Type>" +
      E("tt:IPv4Address", n.dns) + "</tt:DNSManual></tds:DNSInformation></tds:GetDNSResponse>");
}

// Lists a single gateway, again from SimNetwork; the element has no DHCP flag of its own.
std::string GatewayReply(const SimNetwork& n) {
  return Envelope("<tds:GetNetworkDefaultGatewayResponse><tds:NetworkGateway>" + E("tt:IPv4Address", n.gateway) +
                  "</tds:NetworkGateway></tds:GetNetworkDefaultGatewayResponse>");
}

// A client picks a preset by its token, while the name is only for display, so tokens need to be
// unique and names need not be. Positions are written in the generic position spaces, and an empty
// vector gives an empty list.
std::string PresetsReply(const std::vector<SimPreset>& presets) {
  std::string body = "<tptz:GetPresetsResponse>";
  for (const SimPreset& p : presets)
    body += "<tptz:Preset token=\"" + XmlEscape(p.token) + "\">" + E("tt:Name", p.name) +
            "<tt:PTZPosition><tt:PanTilt x=\"" + Num(p.pan) + "\" y=\"" + Num(p.tilt) +
            "\" space=\"http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace\"/><tt:Zoom x=\"" +
            Num(p.zoom) +
            "\" space=\"http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace\"/>"
            "</tt:PTZPosition></tptz:Preset>";
  return Envelope(body + "</tptz:GetPresetsResponse>");
}

// Offers continuous movement only, with speeds from -1 to 1 on each axis, so a client finds no
// absolute or relative spaces here. The space URIs repeat the defaults in ProfileXml. The preset
// maximum is only announced; PresetsReply does not cut its list to it.
std::string NodesReply() {
  return Envelope(
      "<tptz:GetNodesResponse><tptz:PTZNode token=\"PtzNode_1\" FixedHomePosition=\"false\">"
      "<tt:Name>PtzNode_1</tt:Name><tt:SupportedPTZSpaces><tt:ContinuousPanTiltVelocitySpace>"
      "<tt:URI>http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace</tt:URI>"
      "<tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange><tt:YRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max>"
      "</tt:YRange></tt:ContinuousPanTiltVelocitySpace><tt:ContinuousZoomVelocitySpace>"
      "<tt:URI>http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace</tt:URI>"
      "<tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange></tt:ContinuousZoomVelocitySpace>"
      "</tt:SupportedPTZSpaces><tt:MaximumNumberOfPresets>255</tt:MaximumNumberOfPresets>"
      "<tt:HomeSupported>false</tt:HomeSupported></tptz:PTZNode></tptz:GetNodesResponse>");
}

// One flag serves both axes: while only the zoom runs, PanTilt reads MOVING too. Clients waiting
// for a move to end should therefore see IDLE in both at once.
std::string PtzStatusReply(float pan, float tilt, float zoom, bool moving, time_t now) {
  const char* state = moving ? "MOVING" : "IDLE";
  return Envelope("<tptz:GetStatusResponse><tptz:PTZStatus><tt:Position><tt:PanTilt x=\"" + Num(pan) + "\" y=\"" +
                  Num(tilt) + "\"/><tt:Zoom x=\"" + Num(zoom) + "\"/></tt:Position><tt:MoveStatus>" +
                  E("tt:PanTilt", state) + E("tt:Zoom", state) + "</tt:MoveStatus>" +
                  E("tt:UtcTime", vistel::FormatUtcTime(now)) + "</tptz:PTZStatus></tptz:GetStatusResponse>");
}

// The address is where the client sends its later requests for this subscription. It uses wsa5,
// the 2005/08 addressing namespace, unlike the discovery replies with the older wsa. The client
// reads the lifetime as the difference of the two times: 12:00:00 and 12:01:00 mean 60 seconds, so
// both must come from the same clock.
std::string CreatePullPointReply(const std::string& address, time_t now, time_t termination) {
  return Envelope("<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference>" + E("wsa5:Address", address) +
                  "</tev:SubscriptionReference>" + E("wsnt:CurrentTime", vistel::FormatUtcTime(now)) +
                  E("wsnt:TerminationTime", vistel::FormatUtcTime(termination)) +
                  "</tev:CreatePullPointSubscriptionResponse>");
}

// Always carries both times, then the events in the order given. An empty vector is a normal
// answer and means that nothing happened during the pull.
std::string PullMessagesReply(const std::vector<SimEvent>& events, time_t now, time_t termination) {
  std::string body = "<tev:PullMessagesResponse>" + E("tev:CurrentTime", vistel::FormatUtcTime(now)) +
                     E("tev:TerminationTime", vistel::FormatUtcTime(termination));
  // Each event has its own utc, which may lie well before now if it waited in a queue. operation
  // is written as it stands, so it must be a plain schema word such as Initialized or Changed.
  for (const SimEvent& e : events)
    body +=
        "<wsnt:NotificationMessage><wsnt:Topic "
        "Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet\">" +
        XmlEscape(e.topic) + "</wsnt:Topic><wsnt:Message><tt:Message UtcTime=\"" + vistel::FormatUtcTime(e.utc) +
        "\" PropertyOperation=\"" + e.operation + "\"><tt:Source>" + Items(e.source) + "</tt:Source><tt:Data>" +
        Items(e.data) + "</tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>";
  return Envelope(body + "</tev:PullMessagesResponse>");
}

// The termination time comes first here, the reverse of CreatePullPointReply, because the
// WS-Notification schema fixes this order for RenewResponse.
std::string RenewReply(time_t now, time_t termination) {
  return Envelope("<wsnt:RenewResponse>" + E("wsnt:TerminationTime", vistel::FormatUtcTime(termination)) +
                  E("wsnt:CurrentTime", vistel::FormatUtcTime(now)) + "</wsnt:RenewResponse>");
}

// Nesting spells out the topic paths: tns1:VideoSource/MotionAlarm, tns1:VideoSource/SignalLoss
// and tns1:Device/Trigger/DigitalInput. Only elements marked topic="true" are topics, so Trigger
// is just a step on the way. The events passed to PullMessagesReply should use these paths, since
// the set is declared as fixed.
std::string EventPropertiesReply() {
  return Envelope(
      "<tev:GetEventPropertiesResponse>"
      "<tev:TopicNamespaceLocation>http://www.onvif.org/onvif/ver10/topics/topicns.xml</tev:TopicNamespaceLocation>"
      "<wsnt:FixedTopicSet>true</wsnt:FixedTopicSet><wstop:TopicSet><tns1:VideoSource><MotionAlarm "
      "wstop:topic=\"true\"/><SignalLoss wstop:topic=\"true\"/></tns1:VideoSource><tns1:Device><Trigger>"
      "<DigitalInput wstop:topic=\"true\"/></Trigger></tns1:Device></wstop:TopicSet>"
      "<wsnt:TopicExpressionDialect>http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet"
      "</wsnt:TopicExpressionDialect></tev:GetEventPropertiesResponse>");
}

// relatesTo is the MessageID of the Probe, which lets a client match the answer to its question.
// messageId is a bare UUID that gets its urn:uuid: prefix here, whereas endpoint is written as
// given.
std::string ProbeMatchesReply(const std::string& relatesTo, const std::string& messageId, const std::string& endpoint,
                              const std::string& xaddrs, int messageNumber) {
  // InstanceId stays 1 while messageNumber rises with each reply, so a receiver can put replies in
  // order; CSimDiscovery::Answer increments before the call, so the first is 1.
  std::string header =
      E("wsa:MessageID", "urn:uuid:" + messageId) + E("wsa:RelatesTo", relatesTo) +
      "<wsa:To SOAP-ENV:mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
      "</wsa:To><wsa:Action SOAP-ENV:mustUnderstand=\"true\">http://schemas.xmlsoap.org/ws/2005/04/discovery/"
      "ProbeMatches</wsa:Action><d:AppSequence SOAP-ENV:mustUnderstand=\"true\" MessageNumber=\"" +
      std::to_string(messageNumber) + "\" InstanceId=\"1\"/>";
  // The endpoint address identifies the camera across replies, while the message id is new each
  // time. Types names both kinds that CSimDiscovery::Answer accepts in a Probe. Types and Scopes
  // are lists separated by spaces, which is why the literals end in a space where they are split.
  std::string body = "<d:ProbeMatches><d:ProbeMatch><wsa:EndpointReference>" + E("wsa:Address", endpoint) +
                     "</wsa:EndpointReference><d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types>"
                     "<d:Scopes>onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/type/ptz "
                     "onvif://www.onvif.org/Profile/Streaming onvif://www.onvif.org/name/onvifsim "
                     "onvif://www.onvif.org/hardware/onvifsim</d:Scopes>" +
                     E("d:XAddrs", xaddrs) + "<d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch></d:ProbeMatches>";
  return Envelope(body, header);
}

}  // namespace onvifsim
