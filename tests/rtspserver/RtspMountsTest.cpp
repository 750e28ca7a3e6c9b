// The test server's mounts as the outside world has them, checked with
// clients that are not ours: bare requests and FFmpeg's own tools.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <string>

#include "RawRtsp.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kavo::test {
namespace {

// Digest authentication hashes the hex text of earlier hashes, not their raw bytes, so this
// returns lowercase hex ready to be joined into the next input.
std::string Md5Hex(const std::string& text) {
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// The value of a challenge's parameter: realm="x" gives x.
std::string ChallengeParam(const std::string& challenge, const std::string& name) {
  // For realm="x" the match is at 0 and the value starts at 5 + 2 = 7, past the equals sign and
  // the opening quote. A missing parameter gives an empty string.
  size_t at = challenge.find(name + "=\"");
  if (at == std::string::npos) return {};
  at += name.size() + 2;
  return challenge.substr(at, challenge.find('"', at) - at);
}

// Percent-encoding keeps a colon, slash or at sign in the user or password from being read as a
// separator in the URL.
std::string Credentials() {
  return QByteArray(CRtspTestServer::User()).toPercentEncoding().toStdString() + ":" +
         QByteArray(CRtspTestServer::Password()).toPercentEncoding().toStdString();
}

class RtspMountsTest : public RtspServerTest {
 protected:
  // Each call opens a connection of its own and closes it on return, so no call depends on an
  // earlier one. Extra headers must each end in CRLF, because they are put straight into the
  // request.
  std::string Describe(const std::string& path, const std::string& headers = "") {
    RawRtsp rtsp(server.Port());
    return rtsp.Request("DESCRIBE", server.Url(path), "Accept: application/sdp\r\n" + headers);
  }
  // Basic credentials are the base64 of user:password. The password is a parameter so that a test
  // can send a wrong one with the right user.
  std::string BasicAuthorization(const std::string& password) {
    std::string pair = std::string(CRtspTestServer::User()) + ":" + password;
    return "Authorization: Basic " + QByteArray::fromStdString(pair).toBase64().toStdString() + "\r\n";
  }
  // ffprobe's or ffmpeg's output (standard error included) for a url of this server.
  std::string Ffmpeg(const std::string& tool, const std::string& args) {
    // The timeout ends a tool that hangs after 30 seconds, and the empty standard input keeps
    // ffmpeg from taking keyboard commands. The arguments pass through a shell, so a caller must
    // quote special characters itself.
    return RunCommand("timeout 30 " + tool + " -hide_banner " + args + " </dev/null 2>&1");
  }
};

// One request and the answer expected for it. In the cases below a 401 goes with a scheme and a
// 200 with an empty one.
struct ChallengeCase {
  const char* path;
  const char* credentials;  // "", "basic", "basic-wrong"
  int status;
  const char* scheme;  // the only scheme challenged, "" for none
};

void PrintTo(const ChallengeCase& c, std::ostream* os) {
  *os << c.path << " with " << (*c.credentials ? c.credentials : "no") << " credentials";
}

class RtspChallengeTest : public RtspMountsTest, public ::testing::WithParamInterface<ChallengeCase> {};

TEST_P(RtspChallengeTest, EachMountChallengesWithItsOwnSchemeOnly) {
  const ChallengeCase& c = GetParam();
  std::string credentials = c.credentials;
  // Any text other than the two Basic ones sends no Authorization header at all.
  std::string headers = credentials == "basic"         ? BasicAuthorization(CRtspTestServer::Password())
                        : credentials == "basic-wrong" ? BasicAuthorization("wrong")
                                                       : "";
  std::string reply = Describe(c.path, headers);
  EXPECT_EQ(StatusOf(reply), c.status) << reply;
  std::string challenge = HeaderValues(reply, "WWW-Authenticate");
  // A request that is let in must not carry a challenge either.
  if (!*c.scheme) {
    EXPECT_EQ(challenge, "") << reply;
  } else {
    // rfind from position 0 tests the prefix, so the challenge has to begin with, say, Basic
    // realm=" and not merely contain it.
    EXPECT_EQ(challenge.rfind(std::string(c.scheme) + " realm=\"", 0), 0u) << reply;
    // HeaderValues puts a newline between repeated headers, so finding one here means a second
    // scheme was offered.
    EXPECT_EQ(challenge.find('\n'), std::string::npos) << "one challenge only: " << reply;
  }
}

INSTANTIATE_TEST_SUITE_P(Mounts, RtspChallengeTest,
                         ::testing::Values(ChallengeCase{"h264", "", 200, ""},
                                           ChallengeCase{"basic/h264", "", 401, "Basic"},
                                           ChallengeCase{"basic/h264", "basic", 200, ""},
                                           ChallengeCase{"basic/h264", "basic-wrong", 401, "Basic"},
                                           ChallengeCase{"basic/h264a", "basic", 200, ""},
                                           ChallengeCase{"auth/h264", "", 401, "Digest"},
                                           // A Digest mount takes no Basic credentials, right or wrong.
                                           ChallengeCase{"auth/h264", "basic", 401, "Digest"}),
                         [](const auto& info) {
                           // The credentials keep cases on the same mount apart: basic/h264 with
                           // basic-wrong becomes basic_h264_basic_wrong, and with no credentials
                           // basic_h264_none.
                           std::string name = std::string(info.param.path) + "_" +
                                              (*info.param.credentials ? info.param.credentials : "none");
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The Digest mount supplies the challenge, and an answer computed from it is sent to both mounts.
// The Basic mount must refuse it with 401 although user and password are right.
TEST_F(RtspMountsTest, DigestAnswerOpensTheDigestMountButNotTheBasicOne) {
  std::string challenge = HeaderValues(Describe("auth/h264"), "WWW-Authenticate");
  const std::string realm = ChallengeParam(challenge, "realm"), nonce = ChallengeParam(challenge, "nonce");
  // Without a nonce the answers below would be refused for the wrong reason, so the test stops
  // here.
  ASSERT_FALSE(nonce.empty()) << challenge;
  for (const char* path : {"auth/h264", "basic/h264"}) {
    SCOPED_TRACE(path);
    const std::string url = server.Url(path);
    const std::string ha1 = Md5Hex(std::string(CRtspTestServer::User()) + ":" + realm + ":" +
                                   CRtspTestServer::Password());
    // This is the Digest form without qop: MD5 of HA1, nonce and HA2, where HA2 covers the method
    // and URL. The URL must equal the one in the request line and in the uri field, so the answer
    // is computed anew for each path.
    const std::string response = Md5Hex(ha1 + ":" + nonce + ":" + Md5Hex("DESCRIBE:" + url));
    std::string header = "Authorization: Digest username=\"" + std::string(CRtspTestServer::User()) + "\", realm=\"" +
                         realm + "\", nonce=\"" + nonce + "\", uri=\"" + url + "\", response=\"" + response + "\"\r\n";
    // The nonce is the server's, so the same connection is not needed.
    EXPECT_EQ(StatusOf(Describe(path, header)), std::string(path) == "auth/h264" ? 200 : 401);
  }
}

TEST_F(RtspMountsTest, BasicMountPlaysInFfprobeWithTheUrlsCredentials) {
  std::string url = "rtsp://" + Credentials() + "@127.0.0.1:" + std::to_string(server.Port()) + "/basic/h264a";
  // The URL is in single quotes because the command goes through a shell. ffprobe gets the
  // credentials only from the URL and has to answer the Basic challenge itself.
  std::string out = Ffmpeg("ffprobe",
                           "-v error -rtsp_transport tcp -show_entries stream=codec_name -of csv=p=0 '" + url + "'");
  EXPECT_NE(out.find("h264"), std::string::npos) << out;
  // The second codec shows that this mount carries audio beside the video.
  EXPECT_NE(out.find("pcm_mulaw"), std::string::npos) << out;
}

// The h264 mount is the counterpart: its count of zero shows that the B-frames come from the
// bframes mount and not from the way they are counted.
TEST_F(RtspMountsTest, BFramesMountHasBFramesAndTheOthersNone) {
  for (const char* path : {"bframes", "h264"}) {
    SCOPED_TRACE(path);
    std::string out = Ffmpeg("ffprobe",
                             "-v error -rtsp_transport tcp -read_intervals %+3 -show_frames "
                             "-show_entries frame=pict_type -of csv=p=0 " +
                                 server.Url(path));
    int b = 0, frames = 0;
    // ffprobe prints one picture type per line, so the character before each newline tells the
    // type. The check on at keeps a newline at the very start from reading before the string.
    for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at) {
      ++frames;
      b += at > 0 && out[at - 1] == 'B';
    }
    // Too little output must fail here, since zero frames would otherwise pass as a stream without
    // B-frames.
    ASSERT_GT(frames, 25) << out;
    // Two B-frames between references make about two thirds of the frames B. Of 75 frames that is
    // around 50, well above the 25 asked for, which leaves room for an uneven start or end.
    if (std::string(path) == "bframes") EXPECT_GT(b, frames / 3) << "two B-frames between references";
    else EXPECT_EQ(b, 0);
  }
}

// Both mounts must announce their parameter sets in the SDP, and only h264 may repeat them in the
// stream. That second case proves the trace would show such units if they were there.
TEST_F(RtspMountsTest, SdpOnlyMountKeepsItsParameterSetsOutOfTheStream) {
  struct Case {
    const char* path;
    // Whether the parameter sets are also expected among the packets.
    bool inBand;
  };
  for (const Case& c : {Case{"sdponly", false}, Case{"h264", true}}) {
    SCOPED_TRACE(c.path);
    std::string body;
    RawRtsp rtsp(server.Port());
    StatusOf(rtsp.Request("DESCRIBE", server.Url(c.path), "Accept: application/sdp\r\n", &body));
    EXPECT_NE(body.find("sprop-parameter-sets="), std::string::npos) << body;
    // FFmpeg's header trace names every unit: first those of the SDP
    // (its extradata), then those of each packet. Three seconds hold three
    // key frames at 25 fps with a key frame every 25.
    std::string out = Ffmpeg("ffmpeg", "-v info -rtsp_transport tcp -i " + server.Url(c.path) +
                                           " -t 3 -c copy -bsf:v trace_headers -f null -");
    // The first packet line divides the trace: units before it come from the SDP, units after it
    // from the stream. Without this split the SDP's own sets would count as sent in the stream.
    size_t firstPacket = out.find("] Packet:");
    ASSERT_NE(firstPacket, std::string::npos) << out;
    const std::string sdpPart = out.substr(0, firstPacket), streamPart = out.substr(firstPacket);
    EXPECT_NE(sdpPart.find("Sequence Parameter Set"), std::string::npos);
    EXPECT_NE(sdpPart.find("Picture Parameter Set"), std::string::npos);
    int keys = 0;
    for (size_t at = 0; (at = streamPart.find("key frame", at)) != std::string::npos; ++at) ++keys;
    // The stream part must contain key frames, or the absence of parameter sets there would prove
    // nothing.
    EXPECT_GE(keys, 2);
    // The comparison works both ways: the sets must be found when inBand is true and must be
    // absent when it is false.
    EXPECT_EQ(streamPart.find("Sequence Parameter Set") != std::string::npos, c.inBand) << streamPart.substr(0, 4000);
    EXPECT_EQ(streamPart.find("Picture Parameter Set") != std::string::npos, c.inBand);
  }
}

TEST_F(RtspMountsTest, UdpOnlyMountRefusesRtpOverTcpWith461) {
  struct Case {
    const char* path;
    const char* transport;
    int status;
  };
  // The last two cases are controls. The same mount accepts UDP and another mount accepts TCP, so
  // the 461 belongs to this pairing of mount and transport.
  const Case cases[] = {{"udponly", "RTP/AVP/TCP;unicast;interleaved=0-1", 461},
                        {"udponly", "RTP/AVP;unicast;client_port=50000-50001", 200},
                        {"h264", "RTP/AVP/TCP;unicast;interleaved=0-1", 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.transport);
    // DESCRIBE and SETUP share this connection, and each case starts with a new one.
    RawRtsp rtsp(server.Port());
    std::string body;
    ASSERT_EQ(StatusOf(rtsp.Request("DESCRIBE", server.Url(c.path), "Accept: application/sdp\r\n", &body)), 200);
    // Only the first stream is set up, which is enough to see whether the transport is accepted.
    std::string reply = rtsp.Request("SETUP", server.Url(c.path) + "/stream=0",
                                     "Transport: " + std::string(c.transport) + "\r\n");
    EXPECT_EQ(StatusOf(reply), c.status) << reply;
  }
  // A full client must also get through over UDP, beyond the bare SETUP above.
  std::string out = Ffmpeg("ffprobe", "-v error -rtsp_transport udp -show_entries stream=codec_name -of csv=p=0 " +
                                          server.Url("udponly"));
  EXPECT_NE(out.find("h264"), std::string::npos) << out;
}

}  // namespace
}  // namespace kavo::test
