// The request texts, byte for byte: envelopes, security header, operation
// bodies, the discovery probe, the HTTP request and the Digest header.
#include <gtest/gtest.h>

#include "sdk/vistel/HttpDigest.h"
#include "sdk/vistel/HttpMessage.h"
#include "sdk/vistel/OnvifPtz.h"
#include "sdk/vistel/OnvifRequests.h"
#include "sdk/vistel/SoapClient.h"
#include "sdk/vistel/WsDiscovery.h"
#include "sdk/vistel/WsSecurity.h"

using namespace vistel;

// The digest covers nonce, created time and password joined in that order. The nonce goes in as
// its raw characters, not in the base64 form that is sent.
TEST(WsSecurityText, DigestMatchesPinnedVector) {
  // printf '%s' '0123456789abcdef2024-05-01T10:20:30Zsecret' | openssl dgst -sha1 -binary | base64
  EXPECT_EQ(PasswordDigest("0123456789abcdef", "2024-05-01T10:20:30Z", "secret"), "SoCOlSBhbAGZHZjl9RZBEjkMeTu=");
}

// The nonce appears here as base64 (MDEy... is 0123456789abcdef), while the digest above it was
// made from the raw bytes; the receiver decodes it before checking. The token uses the s: prefix
// without declaring it, so it is valid only inside an envelope that does, as BuildEnvelope's does.
// Created switches the default namespace for itself alone.
TEST(WsSecurityText, UsernameTokenWholeText) {
  EXPECT_EQ(
      BuildUsernameToken("admin", "0123456789abcdef", "2024-05-01T10:20:30Z", "secret"),
      "<Security s:mustUnderstand=\"1\" "
      "xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
      "<UsernameToken><Username>admin</Username><Password "
      "Type=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">"
      "SoCOlSBhbAGZHZjl9RZBEjkMeTu=</Password><Nonce "
      "EncodingType=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary\">"
      "MDEyMzQ1Njc4OWFiY2RlZg==</Nonce><Created "
      "xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
      "2024-05-01T10:20:30Z</Created></UsernameToken></Security>");
}

// A camera's password is kept, for every later call, where core dumps do not
// look; the texts made from it are the same as from a plain one.
TEST(WsSecurityText, TheCamerasPasswordIsKeptInSecretMemory) {
  const Credentials cred{"admin", kavo::SecretString("secret")};
  // Checks the address of the characters held by cred itself, not those of the temporary it was
  // built from.
  EXPECT_TRUE(kavo::IsSecretMemory(cred.password.c_str()));
  EXPECT_EQ(PasswordDigest("0123456789abcdef", "2024-05-01T10:20:30Z", cred.password), "SoCOlSBhbAGZHZjl9RZBEjkMeTu=");
}

// Both tokens are made from the same input with a clock offset of 0, so a difference has to come
// from what the function adds itself.
TEST(WsSecurityText, UserNameIsEscapedAndNonceIsFreshEachTime) {
  std::string a = MakeUsernameToken("a<b", "pw", 0), b = MakeUsernameToken("a<b", "pw", 0);
  EXPECT_NE(a.find("<Username>a&lt;b</Username>"), std::string::npos);
  EXPECT_NE(a, b);                              // new nonce per request
  // Searching for "pw<" finds the password as the end of an element's text. A bare "pw" could turn
  // up by chance inside the random base64 text.
  EXPECT_EQ(a.find("pw<"), std::string::npos);  // never the password itself
}

// The last argument of MakeUsernameToken is an offset in seconds added to this machine's clock,
// which lets the created time match a camera whose clock is off.
TEST(WsSecurityText, CreatedTimeFormatAndClockOffset) {
  EXPECT_EQ(FormatUtcTime(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(FormatUtcTime(1714558830), "2024-05-01T10:20:30Z");
  std::string ahead = MakeUsernameToken("u", "p", 3600 * 24 * 365 * 10);
  time_t created = 0;
  // The marker is 17 characters long and ends the opening tag of Created, so at points to the
  // first digit of the time. The 20 characters taken below are the exact length of a form such as
  // 2024-05-01T10:20:30Z.
  size_t at = ahead.find("utility-1.0.xsd\">") + 17;
  ASSERT_TRUE(ParseXsDateTime(ahead.substr(at, 20), created));
  // The offset is ten years and the check asks for nine, so the time that passes while the test
  // runs can't matter.
  EXPECT_GT(created, time(nullptr) + 3600 * 24 * 365 * 9);
}

// An empty header text leaves out the s:Header element altogether; any other text is placed inside
// it unchanged, so it must already be valid XML. The operation's action travels as a parameter of
// the content type.
TEST(SoapText, EnvelopeWithAndWithoutHeader) {
  SoapRequest r = GetDeviceInformationRequest();
  EXPECT_EQ(r.action, "http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation");
  EXPECT_EQ(BuildEnvelope("", r),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
            "xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><GetDeviceInformation "
            "xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/></s:Body></s:Envelope>");
  EXPECT_EQ(BuildEnvelope("<X/>", r),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
            "xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header><X/></s:Header><s:Body>"
            "<GetDeviceInformation xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/></s:Body></s:Envelope>");
  EXPECT_EQ(
      SoapContentType(r.action),
      "application/soap+xml; charset=utf-8; action=\"http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation\"");
}

// One row of the table below: a request that is already built, and the exact action and body it
// must have. The name becomes the end of the test's name, so it must be unique in the table and
// made of letters, digits or underscores, as GoogleTest requires.
struct BodyCase {
  const char* name;
  SoapRequest request;
  const char* action;
  const char* body;
};

class SoapBodies : public ::testing::TestWithParam<BodyCase> {};

// Both checks are EXPECT, so a wrong action doesn't hide a wrong body.
TEST_P(SoapBodies, WholeText) {
  EXPECT_EQ(GetParam().request.action, GetParam().action);
  EXPECT_EQ(GetParam().request.body, GetParam().body);
}

// The rows also pin down choices that are easy to lose. "Profile&1" must be escaped as
// Profile&amp;1. A move writes only the axes whose flag is set: "Move" has no Zoom element and
// "Zoom" has no PanTilt, since a zero velocity is not the same as leaving the axis out. Stop
// writes both flags, true or false. Seconds become a duration, 60 giving PT60S, and the action of
// CreatePullPoint has a port type and a Request ending that the device, media and PTZ actions
// lack.
INSTANTIATE_TEST_SUITE_P(
    Requests, SoapBodies,
    ::testing::Values(
        BodyCase{"Capabilities", GetCapabilitiesRequest(), "http://www.onvif.org/ver10/device/wsdl/GetCapabilities",
                 "<GetCapabilities xmlns=\"http://www.onvif.org/ver10/device/wsdl\"><Category>All</Category>"
                 "</GetCapabilities>"},
        BodyCase{"Services", GetServicesRequest(), "http://www.onvif.org/ver10/device/wsdl/GetServices",
                 "<GetServices xmlns=\"http://www.onvif.org/ver10/device/wsdl\"><IncludeCapability>false"
                 "</IncludeCapability></GetServices>"},
        BodyCase{"StreamUri", GetStreamUriRequest("Profile&1"), "http://www.onvif.org/ver10/media/wsdl/GetStreamUri",
                 "<GetStreamUri xmlns=\"http://www.onvif.org/ver10/media/wsdl\"><StreamSetup><Stream "
                 "xmlns=\"http://www.onvif.org/ver10/schema\">RTP-Unicast</Stream><Transport "
                 "xmlns=\"http://www.onvif.org/ver10/schema\"><Protocol>RTSP</Protocol></Transport></StreamSetup>"
                 "<ProfileToken>Profile&amp;1</ProfileToken></GetStreamUri>"},
        BodyCase{"SetNetwork", SetNetworkInterfacesRequest("eth0", "127.0.0.9", 24),
                 "http://www.onvif.org/ver10/device/wsdl/SetNetworkInterfaces",
                 "<SetNetworkInterfaces xmlns=\"http://www.onvif.org/ver10/device/wsdl\" "
                 "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><InterfaceToken>eth0</InterfaceToken>"
                 "<NetworkInterface><tt:Enabled>true</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Manual>"
                 "<tt:Address>127.0.0.9</tt:Address><tt:PrefixLength>24</tt:PrefixLength></tt:Manual>"
                 "<tt:DHCP>false</tt:DHCP></tt:IPv4></NetworkInterface></SetNetworkInterfaces>"},
        BodyCase{
            "Dns", SetDnsRequest("127.0.0.53"), "http://www.onvif.org/ver10/device/wsdl/SetDNS",
            "<SetDNS xmlns=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
            "<FromDHCP>false</FromDHCP><DNSManual><tt:Type>IPv4</tt:Type><tt:IPv4Address>127.0.0.53"
            "</tt:IPv4Address></DNSManual></SetDNS>"},
        BodyCase{"Move", ContinuousMoveRequest("P1", true, 0.5f, 0.5f, false, 0),
                 "http://www.onvif.org/ver20/ptz/wsdl/ContinuousMove",
                 "<ContinuousMove xmlns=\"http://www.onvif.org/ver20/ptz/wsdl\"><ProfileToken>P1</ProfileToken>"
                 "<Velocity><PanTilt x=\"0.5\" y=\"0.5\" xmlns=\"http://www.onvif.org/ver10/schema\"/></Velocity>"
                 "</ContinuousMove>"},
        BodyCase{
            "Zoom", ContinuousMoveRequest("P1", false, 0, 0, true, -0.1f),
            "http://www.onvif.org/ver20/ptz/wsdl/ContinuousMove",
            "<ContinuousMove xmlns=\"http://www.onvif.org/ver20/ptz/wsdl\"><ProfileToken>P1</ProfileToken>"
            "<Velocity><Zoom x=\"-0.1\" xmlns=\"http://www.onvif.org/ver10/schema\"/></Velocity></ContinuousMove>"},
        BodyCase{"Stop", StopRequest("P1", true, false), "http://www.onvif.org/ver20/ptz/wsdl/Stop",
                 "<Stop xmlns=\"http://www.onvif.org/ver20/ptz/wsdl\"><ProfileToken>P1</ProfileToken>"
                 "<PanTilt>true</PanTilt><Zoom>false</Zoom></Stop>"},
        BodyCase{"SetPreset", SetPresetRequest("P1", "3"), "http://www.onvif.org/ver20/ptz/wsdl/SetPreset",
                 "<SetPreset xmlns=\"http://www.onvif.org/ver20/ptz/wsdl\"><ProfileToken>P1</ProfileToken>"
                 "<PresetName>3</PresetName></SetPreset>"},
        BodyCase{"Goto", GotoPresetRequest("P1", "Preset_2"), "http://www.onvif.org/ver20/ptz/wsdl/GotoPreset",
                 "<GotoPreset xmlns=\"http://www.onvif.org/ver20/ptz/wsdl\"><ProfileToken>P1</ProfileToken>"
                 "<PresetToken>Preset_2</PresetToken></GotoPreset>"},
        BodyCase{"CreatePullPoint", CreatePullPointSubscriptionRequest(60),
                 "http://www.onvif.org/ver10/events/wsdl/EventPortType/CreatePullPointSubscriptionRequest",
                 "<CreatePullPointSubscription xmlns=\"http://www.onvif.org/ver10/events/wsdl\">"
                 "<InitialTerminationTime>PT60S</InitialTerminationTime></CreatePullPointSubscription>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The arguments are the subscription address, its reference parameters, a message id, the wait in
// seconds and the message limit: 5 becomes PT5S and 10 the MessageLimit.
TEST(SoapText, PullMessagesCarriesAddressingAndReferenceParameters) {
  SoapRequest r = PullMessagesRequest("http://127.0.0.1:80/sub/1", "<x:Id xmlns:x=\"urn:x\">7</x:Id>", "abc", 5, 10);
  EXPECT_EQ(r.body,
            "<PullMessages xmlns=\"http://www.onvif.org/ver10/events/wsdl\"><Timeout>PT5S</Timeout>"
            "<MessageLimit>10</MessageLimit></PullMessages>");
  // The subscription is addressed by the header: To repeats its address, and the reference
  // parameters follow unchanged, in the form ParseCreatePullPoint stored them. The id is passed
  // bare and gets its urn:uuid: here. Each block declares the a: prefix itself, but s: is left to
  // the envelope.
  EXPECT_EQ(r.header,
            "<a:Action s:mustUnderstand=\"1\" xmlns:a=\"http://www.w3.org/2005/08/addressing\">"
            "http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest</a:Action>"
            "<a:MessageID xmlns:a=\"http://www.w3.org/2005/08/addressing\">urn:uuid:abc</a:MessageID>"
            "<a:To s:mustUnderstand=\"1\" xmlns:a=\"http://www.w3.org/2005/08/addressing\">"
            "http://127.0.0.1:80/sub/1</a:To><x:Id xmlns:x=\"urn:x\">7</x:Id>");
}

// The texts are rounded for reading: 0.1f is stored as slightly more than 0.1, and its full
// expansion must not reach the wire. Whole numbers lose their decimal point.
TEST(SoapText, SpeedsAreShortDecimals) {
  EXPECT_EQ(FormatSpeed(0.5f), "0.5");
  EXPECT_EQ(FormatSpeed(1.0f), "1");
  EXPECT_EQ(FormatSpeed(0.1f), "0.1");
  EXPECT_EQ(FormatSpeed(-0.7f), "-0.7");
  // Negative zero would print as "-0"; the sign has to go.
  EXPECT_EQ(FormatSpeed(-0.0f), "0");
}

// The two speeds differ, 0.3 for x and 0.4 for y, so swapped axes would show up. Codes 0 and 1
// move y alone, 2 and 3 move x alone, and 4 to 7 combine both; direction 5, for example, gives x
// -0.3 and y -0.4. Speeds are passed as positive sizes and the direction supplies the sign.
TEST(PtzDirections, PanelDirectionsMapToVelocitySigns) {
  struct Case {
    int dir;
    float x, y;
  } cases[] = {{0, 0, 0.4f},     {1, 0, -0.4f},     {2, -0.3f, 0},   {3, 0.3f, 0},
               {4, -0.3f, 0.4f}, {5, -0.3f, -0.4f}, {6, 0.3f, 0.4f}, {7, 0.3f, -0.4f}};
  for (const Case& c : cases) {
    PtzVelocity v;
    ASSERT_TRUE(MoveVelocity(c.dir, 0.3f, 0.4f, v)) << c.dir;
    EXPECT_FLOAT_EQ(v.x, c.x) << c.dir;
    EXPECT_FLOAT_EQ(v.y, c.y) << c.dir;
  }
  PtzVelocity v;
  // Code 8 belongs to ZoomVelocity, so the move function has to refuse it. The two functions
  // accept separate codes, and a caller can tell by the result which kind it holds.
  EXPECT_FALSE(MoveVelocity(8, 0.3f, 0.4f, v));
  EXPECT_FALSE(MoveVelocity(-1, 0.3f, 0.4f, v));
  float z;
  // Code 8 gives a positive zoom speed and 9 a negative one; a move direction such as 3 is
  // refused.
  ASSERT_TRUE(ZoomVelocity(8, 1.0f, z));
  EXPECT_FLOAT_EQ(z, 1.0f);
  ASSERT_TRUE(ZoomVelocity(9, 0.1f, z));
  EXPECT_FLOAT_EQ(z, -0.1f);
  EXPECT_FALSE(ZoomVelocity(3, 0.1f, z));
  // 7.0 becomes 1.0 and the call still succeeds, so a speed that is too high is limited and not
  // treated as an error.
  ASSERT_TRUE(MoveVelocity(3, 7.0f, 0, v));  // out-of-range speeds are held at the limit
  EXPECT_FLOAT_EQ(v.x, 1.0f);
}

// The id is passed without its urn:uuid: prefix, which the function adds. Discovery uses the
// 2004/08 addressing namespace, while the pull point messages use 2005/08; the two must not be
// merged into one constant.
TEST(DiscoveryText, ProbeWholeText) {
  EXPECT_EQ(BuildProbe("11111111-2222-4333-8444-555555555555"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
            "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
            "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
            "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header><a:Action s:mustUnderstand=\"1\">"
            "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action><a:MessageID>"
            "urn:uuid:11111111-2222-4333-8444-555555555555</a:MessageID><a:ReplyTo><a:Address>"
            "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address></a:ReplyTo>"
            "<a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To></s:Header><s:Body>"
            "<d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>");
}

// The caller gives neither Host nor Content-Length: the builder puts Host first and adds the
// length after the caller's headers, 4 for "<a/>". An empty line then separates headers and body.
TEST(HttpText, RequestWholeText) {
  EXPECT_EQ(BuildHttpRequest("POST", "/onvif/device_service", "127.0.0.5:8080",
                             {{"Content-Type", "application/soap+xml"}, {"Connection", "close"}}, "<a/>"),
            "POST /onvif/device_service HTTP/1.1\r\nHost: 127.0.0.5:8080\r\nContent-Type: application/soap+xml\r\n"
            "Connection: close\r\nContent-Length: 4\r\n\r\n<a/>");
}

TEST(HttpText, DigestAuthorizationPinnedVector) {
  // The worked example of RFC 2617, section 3.5.
  DigestChallenge c;
  ASSERT_TRUE(
      ParseDigestChallenge("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                           "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                           "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
                           c));
  // The server offers auth and auth-int, and just auth is kept, the variant that doesn't hash the
  // body.
  EXPECT_EQ(c.qop, "auth");
  // The client nonce and the count are arguments, which makes the response repeatable here. The
  // count is eight hex digits and, like qop, stands without quotes, while the client nonce is
  // quoted.
  EXPECT_EQ(BuildDigestAuthorization(c, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", "0a4f113b", "00000001"),
            "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
            "uri=\"/dir/index.html\", response=\"6629fae49393a05397450978507c4ef1\", "
            "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", qop=auth, nc=00000001, cnonce=\"0a4f113b\"");
}

// Refused are another scheme, a challenge without a nonce, a hash that isn't supported, and an
// offer of auth-int alone, which leaves no variant the client can answer.
TEST(HttpText, DigestChallengeRejects) {
  DigestChallenge c;
  EXPECT_FALSE(ParseDigestChallenge("Basic realm=\"x\"", c));
  EXPECT_FALSE(ParseDigestChallenge("Digest realm=\"x\"", c));  // no nonce
  EXPECT_FALSE(ParseDigestChallenge("Digest realm=\"x\", nonce=\"n\", algorithm=SHA-512-256", c));
  EXPECT_FALSE(ParseDigestChallenge("Digest realm=\"x\", nonce=\"n\", qop=\"auth-int\"", c));
  // qop and algorithm are both optional, so realm and nonce are enough.
  ASSERT_TRUE(ParseDigestChallenge("Digest realm=\"x\", nonce=\"n\"", c));
  // The same c went through the refused challenges above, one of which offered auth-int; none of
  // that may remain, because an empty qop stands for the older form of the response.
  EXPECT_EQ(c.qop, "");
}
