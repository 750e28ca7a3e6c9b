// The device-control wire format, as whole byte strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/mirtel/MirtelProtocol.h"

using namespace mirtel;

namespace {

// Taking the literal as an array keeps its length, so zero bytes inside it survive; a plain `const
// char*` would end at the first one. N counts the terminator, which is dropped: B("\0\0\0\x06")
// has N = 5 and gives four bytes. In the literals passed here, a hex escape takes in every hex
// digit after it, so "\x02" and "ab" must stay separate pieces, or they would be read as one
// escape.
template <size_t N>
std::string B(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// Each expected string starts with a 16-byte header: four bytes of magic, version, type, two flag
// bytes, then seq and payload length as four bytes each, high byte first. In the payload an
// integer takes four or eight bytes and a string takes a four-byte length and its characters.
// Login's length is thus (4+5) + (4+2) + (4+2) = 21 = 0x15. Hello and Status are packed here
// without a seq and carry zero. A change to any expected byte means a peer built on the old layout
// can no longer read the message.
TEST(MirtelProtocol, MessagesEncodeToTheseBytes) {
  struct Case {
    std::string encoded, expected;
  } cases[] = {
      {Pack(Hello{"n1"}), B("MRTL\x01\x01\0\0"
                            "\0\0\0\0"
                            "\0\0\0\x06"
                            "\0\0\0\x02n1")},
      {Pack(Login{"admin", "ab", "cn"}, 7), B("MRTL\x01\x02\0\0"
                                              "\0\0\0\x07"
                                              "\0\0\0\x15"
                                              "\0\0\0\x05"
                                              "admin"
                                              "\0\0\0\x02"
                                              "ab"
                                              "\0\0\0\x02"
                                              "cn")},
      {Pack(LoginResult{kLoginOk, "NVR", 8, 1, "dp"}, 7), B("MRTL\x01\x03\0\0"
                                                            "\0\0\0\x07"
                                                            "\0\0\0\x19"
                                                            "\0\0\0\0"
                                                            "\0\0\0\x03NVR"
                                                            "\0\0\0\x08"
                                                            "\0\0\0\x01"
                                                            "\0\0\0\x02"
                                                            "dp")},
      {Pack(Ping{}, 9), B("MRTL\x01\x04\0\0"
                          "\0\0\0\x09"
                          "\0\0\0\0")},
      {Pack(AuxRequest{"SYSTEM_CONTROL_MESSAGE", 1012, 0, ""}, 3), B("MRTL\x01\x10\0\0"
                                                                     "\0\0\0\x03"
                                                                     "\0\0\0\x26"
                                                                     "\0\0\0\x16SYSTEM_CONTROL_MESSAGE"
                                                                     "\0\0\x03\xf4"
                                                                     "\0\0\0\0"
                                                                     "\0\0\0\0")},
      {Pack(AuxReply{1, 1021, "x"}, 3), B("MRTL\x01\x11\0\0"
                                          "\0\0\0\x03"
                                          "\0\0\0\x0d"
                                          "\0\0\0\x01"
                                          "\0\0\x03\xfd"
                                          "\0\0\0\x01x")},
      {Pack(Status{27, "101"}), B("MRTL\x01\x20\0\0"
                                  "\0\0\0\0"
                                  "\0\0\0\x0b"
                                  "\0\0\0\x1b"
                                  "\0\0\0\x03"
                                  "101")},
      {Pack(TimeSet{0x0102030405060708LL}, 1), B("MRTL\x01\x32\0\0"
                                                 "\0\0\0\x01"
                                                 "\0\0\0\x08"
                                                 "\x01\x02\x03\x04\x05\x06\x07\x08")},
      {Pack(ReplayControl{-1, 7, 0, ""}, 2), B("MRTL\x01\x51\0\0"
                                               "\0\0\0\x02"
                                               "\0\0\0\x10"
                                               "\xff\xff\xff\xff"
                                               "\0\0\0\x07"
                                               "\0\0\0\0"
                                               "\0\0\0\0")},
      {Pack(Broadcast{1, 0, 8000, 16, 1}, 4), B("MRTL\x01\x43\0\0"
                                                "\0\0\0\x04"
                                                "\0\0\0\x14"
                                                "\0\0\0\x01"
                                                "\0\0\0\0"
                                                "\0\0\x1f\x40"
                                                "\0\0\0\x10"
                                                "\0\0\0\x01")},
      {Pack(UploadBegin{1, "fw.bin", 70000}, 5), B("MRTL\x01\x60\0\0"
                                                   "\0\0\0\x05"
                                                   "\0\0\0\x16"
                                                   "\0\0\0\x01"
                                                   "\0\0\0\x06"
                                                   "fw.bin"
                                                   "\0\0\0\0\0\x01\x11\x70")},
      {Pack(Resolved{0, "127.0.0.2", 8091}, 1), B("MRTL\x01\x71\0\0"
                                                  "\0\0\0\x01"
                                                  "\0\0\0\x15"
                                                  "\0\0\0\0"
                                                  "\0\0\0\x09"
                                                  "127.0.0.2"
                                                  "\0\0\x1f\x9b")},
  };
  // EXPECT rather than ASSERT, so one differing message does not hide the results of those after
  // it.
  for (const Case& c : cases) EXPECT_EQ(c.encoded, c.expected);
}

TEST(MirtelProtocol, DecodingTakesExactlyTheFieldsOfTheType) {
  FrameParser parser(kControlMagic);
  // The payload is code 0 at bytes 0-3, 1012 at 4-7, the text length 18 at 8-11 and the text from
  // byte 12. The lying length below depends on these offsets.
  std::string bytes = Pack(AuxReply{0, 1012, "<RESPONSE_PARAM />"}, 11);
  parser.Feed(bytes.data(), bytes.size());
  Frame frame;
  ASSERT_EQ(parser.Next(frame), FrameParser::kFrame);
  EXPECT_EQ(frame.seq, 11u);
  AuxReply reply;
  // Success needs both the right type and a payload used up to its last byte; the copies altered
  // below each break one condition and leave the rest intact.
  ASSERT_TRUE(Unpack(frame, reply));
  EXPECT_EQ(reply.code, 1012);
  EXPECT_EQ(reply.text, "<RESPONSE_PARAM />");
  PtzReply other;
  EXPECT_FALSE(Unpack(frame, other));  // same layout, other type

  Frame longer = frame;
  longer.payload += "x";
  EXPECT_FALSE(Unpack(longer, reply));
  // The length field still says 18 while 17 characters are left.
  Frame shorter = frame;
  shorter.payload.pop_back();
  EXPECT_FALSE(Unpack(shorter, reply));
  Frame lying = frame;  // a text length beyond the payload
  // Byte 11 is the low byte of the text length, so 18 becomes 127, far more than the payload
  // holds.
  lying.payload[11] = '\x7f';
  EXPECT_FALSE(Unpack(lying, reply));
}

TEST(MirtelProtocol, ParserReassemblesFramesFedByteByByte) {
  // The stream is 23 + 24 + 16 = 63 bytes. An empty text and a message with no payload at all are
  // in it because a frame without payload must come out as soon as its header is complete.
  std::string stream = Pack(Hello{"abc"}) + Pack(Status{4, ""}) + Pack(Ping{}, 2);
  FrameParser parser(kControlMagic);
  std::vector<uint8_t> types;
  Frame frame;
  for (char c : stream) {
    // Next is called until it stops yielding frames, since one feed may in general complete
    // several; here a single byte can complete at most one.
    parser.Feed(&c, 1);
    while (parser.Next(frame) == FrameParser::kFrame) types.push_back(frame.type);
  }
  EXPECT_EQ(types, (std::vector<uint8_t>{kHello, kStatus, kPing}));
  EXPECT_EQ(parser.Pending(), 0u);
  // Twenty bytes are the whole header and the text length, but the header announces a payload of 7
  // and just 4 of them are there. The parser must leave the header in place while it waits, so
  // Pending still counts all 20.
  std::string half = Pack(Hello{"abc"}).substr(0, 20);
  parser.Feed(half.data(), half.size());
  EXPECT_EQ(parser.Next(frame), FrameParser::kNeedMore);
  EXPECT_EQ(parser.Pending(), 20u);
}

// How often `text` occurs in `bytes`.
size_t Occurrences(std::string_view bytes, std::string_view text) {
  size_t count = 0;
  // The search resumes after the whole match, so overlapping matches count once. The text must not
  // be empty, or the position would never move on.
  for (size_t at = bytes.find(text); at != std::string_view::npos; at = bytes.find(text, at + text.size())) ++count;
  return count;
}

// Answers that each carry a password, `count` of them with `size` bytes of
// text, numbered by their seq.
std::vector<std::string> AccountAnswers(size_t count, size_t size, std::string_view secret) {
  std::vector<std::string> frames;
  for (size_t i = 0; i < count; ++i) {
    std::string text = "<Account Password=\"" + std::string(secret) + "\" />";
    // `size` is a minimum: the padding never cuts the password off. With a 14-character password
    // the text has 37 characters, so a size of 40 adds three x.
    text.resize(std::max(size, text.size()), 'x');
    frames.push_back(Pack(AuxReply{0, 1012, text}, static_cast<uint32_t>(i + 1)));
  }
  return frames;
}

// Feeds of the sizes `pieces` names in turn (0: sizes drawn from `seed`).
std::vector<size_t> FeedSizes(size_t total, std::vector<size_t> pieces, unsigned seed) {
  // The same seed gives the same cuts on every run, so a failing case can be repeated from its
  // trace.
  std::mt19937 draw(seed);
  std::vector<size_t> sizes;
  for (size_t fed = 0, turn = 0; fed < total; ++turn) {
    size_t piece = pieces[turn % pieces.size()];
    // The draw lies between 1 and 9000; it is never zero, so the loop always gets further.
    // `pieces` must not be empty because of the modulo above.
    if (piece == 0) piece = 1 + draw() % 9000;
    // The last piece is trimmed so that the sizes add up to `total`. For 272 bytes and pieces 7
    // and 11, fifteen pairs make 270 and the final 7 becomes 2.
    sizes.push_back(std::min(piece, total - fed));
    fed += sizes.back();
  }
  return sizes;
}

// In wipe mode every frame comes out as it went in, however the stream is
// cut, and the parser's memory holds a password only while its frame is not
// yet handed out: the bytes of frames handed out are zero, through the
// buffer's growth, its compaction past 64 KiB and its clearing.
TEST(MirtelProtocol, AWipingParserKeepsNoByteOfTheFramesItHandedOut) {
  const std::string secret = "Acct-Pw-7f3e9b";
  // An answer takes 28 bytes more than its text: 16 of header, 8 for the two integers and 4 for
  // the text length. So 130 bytes are about one and a half frames of 88, and a frame of 20028
  // needs five feeds of 4096.
  struct Case {
    const char* what;
    size_t frames, textSize;
    std::vector<size_t> pieces;  // feed sizes in turn; 0 draws one
  } cases[] = {
      {"byte by byte", 3, 40, {1}},
      {"cut inside the header", 4, 40, {7, 11}},
      {"one and a half frames a feed", 6, 60, {130}},
      {"a frame larger than the buffer was", 2, 20000, {4096}},
      {"compaction past 64 KiB", 24, 9000, {5000, 13000}},
      {"drawn cuts", 30, 3000, {0}},
      {"whole stream at once", 5, 500, {1 << 20}},
  };
  for (const Case& c : cases) {
    // The seed matters just for the drawn cuts; the other cases run the same way three times.
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      const std::vector<std::string> frames = AccountAnswers(c.frames, c.textSize, secret);
      std::string stream;
      for (const std::string& f : frames) stream += f;
      FrameParser parser(kControlMagic);
      parser.WipeConsumed();
      Frame frame;
      // The bytes from `handedOut` up to `fed` in `stream` are those the parser may still hold,
      // and `next` is the index of the frame due.
      size_t fed = 0, handedOut = 0, next = 0;
      for (size_t size : FeedSizes(stream.size(), c.pieces, seed)) {
        parser.Feed(stream.data() + fed, size);
        fed += size;
        while (parser.Next(frame) == FrameParser::kFrame) {
          // This has to stop the test, as an extra frame would make the lines below index past the
          // end of `frames`.
          ASSERT_LT(next, frames.size());
          EXPECT_EQ(frame.seq, next + 1);
          EXPECT_EQ(frame.type, kAuxReply);
          EXPECT_EQ(frame.payload, frames[next].substr(kHeaderSize));
          // Advances `next` as well, so it must follow the comparisons with the current frame and
          // come before the memory check, which counts this frame as gone.
          handedOut += frames[next++].size();
          // The count must match exactly, so a stale second copy fails as much as a lost one. With
          // 88-byte frames fed 130 at a time, the 42 bytes left after the first frame end before
          // the next password, so none is expected; after the second frame 84 are left and hold
          // one.
          EXPECT_EQ(Occurrences(parser.HeldMemory(), secret),
                    Occurrences(std::string_view(stream).substr(handedOut, fed - handedOut), secret))
              << "a password of a frame handed out is still in the parser's memory";
        }
      }
      EXPECT_EQ(next, frames.size());
      EXPECT_EQ(parser.Pending(), 0u);
      // A connection lost mid-frame: what was held goes with the clearing.
      parser.Feed(frames[0].data(), frames[0].size() - 1);
      EXPECT_EQ(parser.Next(frame), FrameParser::kNeedMore);
      // The missing byte is padding behind the password, so the parser has taken in the whole
      // password by now and the zero count below proves something.
      parser.Clear();
      EXPECT_EQ(Occurrences(parser.HeldMemory(), secret), 0u);
      parser.Feed(frames[0].data(), frames[0].size());
      ASSERT_EQ(parser.Next(frame), FrameParser::kFrame) << "a cleared parser reads a new connection";
      EXPECT_EQ(frame.seq, 1u);
    }
  }
}

TEST(MirtelProtocol, ParserRejectsBadHeadersBeforeTheirPayload) {
  // Each header is wrong in one field and has no payload behind it, so the error must come from
  // the header alone. The length 0x00040001 is one byte over the limit, and 0xffffffff would slip
  // under it if it were read as a signed -1.
  struct Case {
    std::string header;
    const char* error;
  } cases[] = {
      {B("MRTX\x01\x01\0\0"
         "\0\0\0\0"
         "\0\0\0\0"),
       "bad magic"},
      {B("MRTL\x02\x01\0\0"
         "\0\0\0\0"
         "\0\0\0\0"),
       "unsupported version"},
      {B("MRTL\x01\x01\0\x01"
         "\0\0\0\0"
         "\0\0\0\0"),
       "unknown flags"},
      {B("MRTL\x01\x01\0\0"
         "\0\0\0\0"
         "\0\x04\0\x01"),
       "payload too long"},
      {B("MRTL\x01\x01\0\0"
         "\0\0\0\0"
         "\xff\xff\xff\xff"),
       "payload too long"},
  };
  for (const Case& c : cases) {
    FrameParser parser(kControlMagic);
    parser.Feed(c.header.data(), c.header.size());
    Frame frame;
    EXPECT_EQ(parser.Next(frame), FrameParser::kError) << c.error;
    EXPECT_STREQ(parser.Error(), c.error);
    // No bytes are fed between the two calls: the error is a lasting state and not reported just
    // once.
    EXPECT_EQ(parser.Next(frame), FrameParser::kError);  // stays broken
  }
  FrameParser atLimit(kControlMagic);
  std::string header = B(
      "MRTL\x01\x01\0\0"
      "\0\0\0\0"
      "\0\x04\0\0");  // exactly 256 KiB
  atLimit.Feed(header.data(), header.size());
  Frame frame;
  // Asking for more shows that the header was accepted and the parser now waits for the payload;
  // with the case one byte longer above, this fixes both sides of the limit.
  EXPECT_EQ(atLimit.Next(frame), FrameParser::kNeedMore);
}

TEST(MirtelProtocol, LoginProofIsHexSha256OfNonceUserPassword) {
  // A fixed answer ties down the order and joining of the hashed parts. Checks that compare one
  // proof with another would still pass if these changed, while the two ends of a connection would
  // no longer agree.
  EXPECT_EQ(LoginProof("0123456789abcdef0123456789abcdef", "admin", "480297"),
            "a5afd0a21e0ccd6e472903fc7b1440d2a9f32dce3f8c70fe5a641688334388e9");
  std::string nonce = MakeNonce();
  EXPECT_EQ(nonce.size(), 32u);
  EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(nonce, MakeNonce());
  EXPECT_TRUE(SameSecret("abc", "abc"));
  EXPECT_FALSE(SameSecret("abc", "abd"));
  // A matching beginning is not enough; the lengths must agree too.
  EXPECT_FALSE(SameSecret("abc", "abcd"));
}

TEST(MirtelProtocol, TheTwoLoginProofsDifferAndHangOnTheSession) {
  // The reference proof; each comparison below changes one input or the function, so a failure
  // points to the part that has dropped out of the proof.
  const std::string proof = ClientProof("n", "binding1", "admin", "pw");
  EXPECT_EQ(proof.size(), 64u);
  EXPECT_NE(proof, DeviceProof("n", "binding1", "admin", "pw")) << "a client proof must not pass as the device's";
  EXPECT_NE(proof, ClientProof("n", "binding2", "admin", "pw")) << "a proof relayed into another TLS session";
  EXPECT_NE(proof, ClientProof("n", "binding1", "admin", "pw2"));
  // The proof without a session binding must differ as well, or it could stand in for one that is
  // bound.
  EXPECT_NE(proof, LoginProof("n", "admin", "pw"));
}

// The accepted types form two ranges, 6 to 9 and 26 to 27. The refused list holds the neighbours
// on both sides, 5, 10, 25 and 28, along with a negative and the largest int, so widening either
// range by one fails here.
TEST(MirtelProtocol, OnlyTalkAndChannelStatusesAreTheDevicesToSend) {
  for (int type : {6, 7, 8, 9, 26, 27}) EXPECT_TRUE(DeviceMaySendStatus(type)) << type;
  for (int type : {-1, 0, 1, 2, 3, 4, 5, 10, 15, 16, 17, 25, 28, 30, 0x7fffffff})
    EXPECT_FALSE(DeviceMaySendStatus(type)) << type;
}

// Unlike the control messages, these headers put the low byte first: 100 starts with \x64 and
// 0x0A0B is written \x0b\x0a. The replay header is 20 bytes long, the last four of them zero.
TEST(MirtelProtocol, MediaHeadersAndCodeWords) {
  EXPECT_EQ(EncodeReplayFrameHeader(100, 0x0102030405060708ULL, 0x0A0B, 2, true), B("\x64\0\0\0"
                                                                                    "\x08\x07\x06\x05\x04\x03\x02\x01"
                                                                                    "\x0b\x0a"
                                                                                    "\x02"
                                                                                    "\x01"
                                                                                    "\0\0\0\0"));
  // Four zero bytes after the integer place the double at offset 8. Its bytes are the IEEE 754
  // pattern 0x414C677C00000000, low byte first.
  EXPECT_EQ(EncodeFrameInfo(1, 3723000.0), B("\x01\0\0\0"
                                             "\0\0\0\0"
                                             "\x00\x00\x00\x00\x7c\x67\x4c\x41"));
  // The result goes into the top byte and the code below it: 3 << 24 is 0x03000000, and 1021 is
  // 0x3FD. The next two lines take the same word apart again.
  EXPECT_EQ(MirtelCodeWord(3, 1021), 0x030003FD);
  EXPECT_EQ(MirtelWordResult(0x030003FD), 3);
  EXPECT_EQ(MirtelWordCode(0x030003FD), 1021);
  EXPECT_EQ(MirtelWordResult(MirtelCodeWord(0, 1012)), 0);
}

}  // namespace
