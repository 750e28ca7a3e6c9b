// The XML gate's verdicts, and every peer-facing parser refusing the texts
// that once crashed the client, each with a log line.
#include <gtest/gtest.h>

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "core/PeerXml.h"
#include "core/XmlGate.h"
#include "devices/CloudDevState.h"
#include "devices/NvrSpeak.h"
#include "sdk/cloud/CloudReply.h"
#include "sdk/vistel/OnvifReplies.h"
#include "sdk/vistel/VistelErrors.h"
#include "sdk/vistel/WsDiscovery.h"
#include "sys/SysLog.h"
#include "tests/xmlgate/HostileXml.h"

namespace {

using kavo::XmlVerdict;
using namespace kavo::test;

// Wraps inner in exactly this many elements: Nested(2, "x") gives "<e><e>x</e></e>". The opening
// tag must stay three bytes long, because the offset test computes positions from it.
std::string Nested(int levels, const std::string& inner = "") {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<e>";
  s += inner;
  for (int i = 0; i < levels; ++i) s += "</e>";
  return s;
}

// One text with the verdict expected under each of the two limit sets.
struct GateCase {
  const char* name;
  std::string text;
  XmlVerdict peer, stored;
};

// Judges each text twice, as a peer's and as a stored file, since the same bytes may be refused
// from one and accepted from the other.
TEST(XmlGate, VerdictsForPeersAndStoredFiles) {
  const std::string gbk =
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevName>\xC9\xE3\xCF\xF1"
      "\xBB\xFA</DevName></DevInfo>";
  // The fixed depths of 60 and 100 levels only work while kXmlMaxDepth is at least 60 and below
  // 100; a change of the limit beyond that needs new numbers here. The size case exceeds
  // kPeerXmlMaxBytes by the 7 bytes of its tags. A bare document type passes for stored files,
  // while one that declares entities does not. Where damage comes before the deep part, the peer
  // verdict is Malformed, but the stored verdict must still be TooDeep.
  const std::vector<GateCase> cases = {
      {"plain", "<r><a x='1'>t</a></r>", XmlVerdict::Ok, XmlVerdict::Ok},
      {"GBK bytes under a gb2312 declaration", gbk, XmlVerdict::Ok, XmlVerdict::Ok},
      {"UTF-8 SOAP", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:E xmlns:s=\"u\">\xE6\x91\x84</s:E>", XmlVerdict::Ok,
       XmlVerdict::Ok},
      {"depth at the limit", Nested(kavo::kXmlMaxDepth), XmlVerdict::Ok, XmlVerdict::Ok},
      {"one level over", Nested(kavo::kXmlMaxDepth + 1), XmlVerdict::TooDeep, XmlVerdict::TooDeep},
      {"tags inside comments do not count", Nested(60, "<!--<a><b><c>-->") + "<!--" + Nested(100) + "-->",
       XmlVerdict::Ok, XmlVerdict::Ok},
      {"nesting hidden by comments", NestedHiddenByComment(), XmlVerdict::TooDeep, XmlVerdict::TooDeep},
      {"nesting hidden by CDATA", NestedHiddenByCdata(), XmlVerdict::TooDeep, XmlVerdict::TooDeep},
      {"<a>/> repeated", SlashRepeated(), XmlVerdict::TooDeep, XmlVerdict::TooDeep},
      {"80,000 nested talk parameters", NestedTalkParams(), XmlVerdict::TooDeep, XmlVerdict::TooDeep},
      {"billion laughs", BillionLaughs(), XmlVerdict::Doctype, XmlVerdict::Doctype},
      {"external entity", ExternalEntity(), XmlVerdict::Doctype, XmlVerdict::Doctype},
      {"document type without entities", "<!DOCTYPE r><r/>", XmlVerdict::Doctype, XmlVerdict::Ok},
      {"over the peer size", "<r>" + std::string(kavo::kPeerXmlMaxBytes, 'x') + "</r>", XmlVerdict::TooLarge,
       XmlVerdict::Ok},
      {"empty", "", XmlVerdict::Empty, XmlVerdict::Empty},
      // Stored files keep TinyXML's leniency: only depth and size are judged.
      {"unescaped ampersand", "<r>a & b</r>", XmlVerdict::Malformed, XmlVerdict::Ok},
      {"control character reference", "<r>&#x01;</r>", XmlVerdict::Malformed, XmlVerdict::Ok},
      {"unclosed", "<r><a>", XmlVerdict::Malformed, XmlVerdict::Ok},
      {"not XML", "\x01\x02garbage<<<", XmlVerdict::Malformed, XmlVerdict::Ok},
      {"a NUL byte", std::string("<r>\0</r>", 8), XmlVerdict::Malformed, XmlVerdict::Ok},
      {"two top-level elements", "<a/><b/>", XmlVerdict::Malformed, XmlVerdict::Ok},
      // Past what expat cannot read the depth is still judged to the end.
      {"deep after a control character reference", "<r>&#x01;" + Nested(100) + "</r>", XmlVerdict::Malformed,
       XmlVerdict::TooDeep},
      {"deep after a stray ampersand", "<r a='&'>" + Nested(100) + "</r>", XmlVerdict::Malformed, XmlVerdict::TooDeep},
      {"deep in a second top-level element", "<a/>" + Nested(100), XmlVerdict::Malformed, XmlVerdict::TooDeep},
      {"thousands of top-level elements",
       [] {
         std::string s;
         // These are siblings that close themselves, so the depth never passes 1 however many
         // there are. A scan that failed to count the "/>" ends would report TooDeep.
         for (int i = 0; i < 5000; ++i) s += "<AlarmLog DevName=\"x\"/>\n";
         return s;
       }(),
       XmlVerdict::Malformed, XmlVerdict::Ok},
      {"deep after other damage", "<r><a b=1>" + Nested(100) + "</r>", XmlVerdict::Malformed, XmlVerdict::TooDeep},
      {"many shallow elements after a control character reference",
       "<r>&#x01;" +
           [] {
             std::string s;
             // The depth stays at three (r, Dev, DevName). If closing tags were no longer counted
             // after the bad reference, the 1000 openings would add up to a false TooDeep.
             for (int i = 0; i < 500; ++i) s += "<Dev><DevName>x</DevName></Dev>";
             return s;
           }() +
           "</r>",
       XmlVerdict::Malformed, XmlVerdict::Ok},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
  // which entry failed.
  for (const GateCase& c : cases) {
    EXPECT_EQ(kavo::CheckXml(c.text, kavo::kPeerXml), c.peer) << c.name;
    EXPECT_EQ(kavo::CheckXml(c.text, kavo::kStoredXml), c.stored) << c.name;
  }
}

TEST(XmlGate, TheDepthIsFoundWhereItIsPassed) {
  size_t offset = 0;
  // The outer <r> is level 1, so the last <e> is the first tag over the limit. With three bytes a
  // tag it starts at 3 * kXmlMaxDepth and ends three bytes later, which gives the two bounds
  // below. The 1000 spaces and the closing tags keep the end of the text far from that range.
  const std::string text = "<r>" + Nested(kavo::kXmlMaxDepth) + std::string(1000, ' ') + "</r>";
  EXPECT_EQ(kavo::CheckXml(text, kavo::kPeerXml, &offset), XmlVerdict::TooDeep);
  // At the opening tag one level too deep (its start or its end), not at the end of the text.
  EXPECT_GE(offset, 3 * size_t(kavo::kXmlMaxDepth));
  EXPECT_LE(offset, 3 * size_t(kavo::kXmlMaxDepth + 1));
}

// Captures log lines while it lives. It takes over the one log sink, so a test should hold a
// single instance, declared before the calls whose lines it checks.
class LogLines {
 public:
  LogLines() {
    // The sink keeps a pointer to this object, which is why the destructor has to remove it. The
    // mutex allows a line to arrive on another thread while Take() runs.
    kavo::SetLogSink([this](int, const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogLines() { kavo::SetLogSink(nullptr); }
  // The lines logged since the last call.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hands over the lines and leaves the list empty in one step under the lock, so no line is
    // lost or returned twice.
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A text to refuse and the words its log line must contain as the reason.
struct Payload {
  const char* name;
  std::string text;
  const char* verdict;
};

// The last entry is well formed and shallow, so only its size can get it refused: the builder
// stops adding devices once 2 MiB are reached and then closes the root.
std::vector<Payload> HostilePayloads() {
  return {{"comment", NestedHiddenByComment(), "nested too deep"},
          {"CDATA", NestedHiddenByCdata(), "nested too deep"},
          {"talk parameters", NestedTalkParams(), "nested too deep"},
          {"<a>/>", SlashRepeated(), "nested too deep"},
          {"billion laughs", BillionLaughs(), "document type"},
          {"external entity", ExternalEntity(), "document type"},
          {"2 MiB", LargeCloudReply(), "too large"}};
}

// Call it after each single parse. Take() empties the log, so a parse left unchecked would add its
// line to the next check and break the count of one.
void ExpectOneRefusal(LogLines& log, const char* source, const Payload& p) {
  const std::vector<std::string> lines = log.Take();
  // ASSERT leaves this helper before lines[0] is read from an empty list; the calling test carries
  // on.
  ASSERT_EQ(lines.size(), 1u) << source << " / " << p.name;
  // With start position 0, rfind can match only at the beginning, so this checks that the line
  // begins with the source.
  EXPECT_EQ(lines[0].rfind(source, 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(p.verdict), std::string::npos) << lines[0];
}

// Seven payloads go through five parsers, so 35 refusals are checked. Each parser has to report
// failure in its own way and log exactly one line under its own prefix.
TEST(XmlGate, EveryPeerParserRefusesTheHostilePayloadsWithALogLine) {
  LogLines log;
  for (const Payload& p : HostilePayloads()) {
    time_t utc = 0;
    EXPECT_EQ(vistel::ParseSystemDateAndTime(p.text, utc), vistel::kOvfParse) << p.name;
    ExpectOneRefusal(log, "Vistel:", p);
    std::vector<vistel::ProbeMatch> matches;
    EXPECT_EQ(vistel::ParseProbeMatches(p.text, matches), vistel::kOvfParse) << p.name;
    ExpectOneRefusal(log, "Vistel:", p);

    EXPECT_FALSE(ParseCloudReply(p.text).hasRoot) << p.name;
    ExpectOneRefusal(log, "Cloud: reply", p);
    DevInfo copy{};
    DevInfoList poll;
    EXPECT_FALSE(ApplyCloudDevState(p.text.c_str(), copy, poll)) << p.name;
    ExpectOneRefusal(log, "Cloud: device state", p);

    // Created anew for each payload, so the 8000 expected below is the initial value and not a
    // leftover from an earlier round.
    NvrSpeakParams params;
    EXPECT_EQ(ParseNvrSpeakParam(p.text.c_str(), &params), -1) << p.name;
    ExpectOneRefusal(log, "Talk parameters", p);
    EXPECT_EQ(params.sampleRate, 8000) << "nothing taken from a refused text";
  }
}

// The outer reply is shallow and passes the gate; only the text that appears after unescaping is
// deep. It therefore needs a check of its own.
TEST(XmlGate, ACloudRegistrationTextNestedInsideAReplyIsGatedToo) {
  LogLines log;
  std::string inner = NestedHiddenByComment(64 * 1024);
  std::string escaped;
  // Only '<' and '&' need escaping here, as '>' may stand in character data. Each 14-byte unit of
  // the payload has three '<' and grows to 23 bytes, so 64 KiB become about 105 KiB, which must
  // stay within the peer size limit.
  for (char c : inner) escaped += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
  const CloudReply reply = ParseCloudReply("<root><err>0</err><ls><devip>127.0.0.1</devip><devreginfo>" + escaped +
                                           "</devreginfo></ls></root>");
  ASSERT_EQ(reply.devices.size(), 1u);
  // Only the registration is dropped: the device stays in the list, and the single log line shows
  // that the outer reply was not refused.
  EXPECT_FALSE(reply.devices[0].regInfo.present);
  const std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Cloud: device registration", 0), 0u) << lines[0];
}

// ParsePeerXml sits between the two limit sets: it refuses even a document type without entities,
// which stored files may have, but accepts damage that the strict peer check calls Malformed.
TEST(XmlGate, RecorderTextsKeepTheirLeniencyButNotTheirHiddenNesting) {
  LogLines log;
  for (const std::string& text :
       {NestedHiddenByComment(64 * 1024), NestedHiddenByCdata(64 * 1024), SlashRepeated(64 * 1024), BillionLaughs(),
        ExternalEntity(), std::string("<!DOCTYPE r><r/>")}) {
    TiXmlDocument doc;
    EXPECT_FALSE(kavo::xml::ParsePeerXml(doc, text)) << text.substr(0, 80);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u) << text.substr(0, 80);
    EXPECT_EQ(lines[0].rfind("Peer XML of ", 0), 0u) << lines[0];
  }
  TiXmlDocument doc;
  // The missing space between the attributes and the bare ampersand are both errors in strict XML.
  EXPECT_TRUE(kavo::xml::ParsePeerXml(doc, "<r a=\"1\"b=\"2\">a & b</r>")) << "TinyXML's leniency is kept";
  EXPECT_TRUE(log.Take().empty());
}

// The counterpart to the refusals: a gate that turned everything away would pass those tests but
// fail here.
TEST(XmlGate, GoodTextsStillParse) {
  NvrSpeakParams params;
  ASSERT_EQ(ParseNvrSpeakParam("<?xml version=\"1.0\" encoding=\"GB2312\"?><MESSAGE><MESSAGE_BODY><RA_START_RESPONSE "
                               "AudioCodec=\"AAC\" Samplerate=\"16000\" Channels=\"2\"/></MESSAGE_BODY></MESSAGE>",
                               &params),
            0);
  EXPECT_EQ(params.audioType, 1);
  // Differs from the initial 8000, so it can only come from the text.
  EXPECT_EQ(params.sampleRate, 16000);
  EXPECT_EQ(params.channels, 2);
  const CloudReply reply = ParseCloudReply(
      "<root><err>0</err><ls><devsn>A</devsn></ls><ls><devsn>B</devsn></ls></root>");
  ASSERT_TRUE(reply.hasRoot);
  EXPECT_EQ(reply.devices.size(), 2u);
}

}  // namespace
