// The NVR talk return channel and the disk status box.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>

#include "devices/CHDDStatusDlg.h"
#include "devices/NvrSpeak.h"
#include "sys/StringTable.h"
#include "tests/support/TestSupport.h"
#include "ui/CReportCtrl.h"

namespace {

// The static count tracks live instances, so the test can tell that a replaced or reset decoder
// was destroyed. The format fields start at -1, so the values read back later must have been
// written by OnNVRSpeakParam, and openResult lets a test choose what OpenDec answers.
struct FakeCodec {
  static int alive;
  FakeCodec() { ++alive; }
  ~FakeCodec() { --alive; }
  int OpenDec(void*) { return openResult; }
  void InputData(const BYTE*, int length) { bytes += length; }
  int m_nAudioType = -1, m_nSampleRate = -1, m_nBitsPerSample = -1, m_nChannels = -1;
  int openResult = 0;
  int bytes = 0;
};
int FakeCodec::alive = 0;

// With fail set, the factory yields a null decoder; otherwise openResult becomes the return value
// of OpenDec. The codec is passed by reference because the call may replace or empty it.
int Open(std::unique_ptr<FakeCodec>& codec, const char* text, int openResult = 0, bool fail = false) {
  return OnNVRSpeakParam(
      codec, text,
      [&] {
        auto c = fail ? nullptr : std::make_unique<FakeCodec>();
        if (c) c->openResult = openResult;
        return c;
      },
      [](FakeCodec& c) { return c.OpenDec(nullptr); });
}

TEST(NvrSpeak, ParametersDecoderAndData) {
  std::unique_ptr<FakeCodec> codec;
  // A body without RA_START_RESPONSE still opens a decoder, with the defaults checked below: type
  // 0, 8000, 16 bits, one channel.
  EXPECT_EQ(Open(codec, "<Message><MESSAGE_BODY /></Message>"), 0);
  ASSERT_TRUE(codec);
  EXPECT_EQ(codec->m_nAudioType, 0);
  EXPECT_EQ(codec->m_nSampleRate, 8000);
  EXPECT_EQ(codec->m_nBitsPerSample, 16);
  EXPECT_EQ(codec->m_nChannels, 1);

  // Attributes accumulate over the elements: the second changes the type from G711A to MPEG4-AAC
  // and sets two channels, but names no rate, so 16000 from the first one stays.
  EXPECT_EQ(Open(codec,
                 "<M><MESSAGE_BODY><RA_START_RESPONSE AudioCodec=\"G711A\" Samplerate=\"16000\" />"
                 "<RA_START_RESPONSE AudioCodec=\"MPEG4-AAC\" Channels=\"2\" /></MESSAGE_BODY></M>"),
            0);
  EXPECT_EQ(FakeCodec::alive, 1) << "the new decoder replaced the old one";
  EXPECT_EQ(codec->m_nAudioType, 1) << "the later element overrides";
  EXPECT_EQ(codec->m_nSampleRate, 16000);
  EXPECT_EQ(codec->m_nChannels, 2);

  // The 7 comes from OpenDec and is handed back unchanged as the result.
  EXPECT_EQ(Open(codec, "<M><MESSAGE_BODY><RA_START_RESPONSE AudioCodec=\"PCMU\"/></MESSAGE_BODY></M>", 7), 7);
  EXPECT_TRUE(codec) << "a decoder that did not open is kept";
  EXPECT_EQ(Open(codec, "not xml"), -1);
  // A factory that yields nothing gives -3, and the decoder held before the call is gone as well.
  EXPECT_EQ(Open(codec, "<M/>", 0, true), -3);
  EXPECT_FALSE(codec);

  bool nullLogged = false;
  const BYTE data[160] = {};
  // The codec type is spelled out because it can't be deduced from nullptr. A missing decoder sets
  // the flag, and the later delivery to a real one clears it.
  EXPECT_EQ(OnNVRSpeakMediaData<FakeCodec>(nullptr, data, 160, &nullLogged), 0);
  EXPECT_TRUE(nullLogged);
  Open(codec, "<M/>");
  OnNVRSpeakMediaData(codec.get(), data, 160, &nullLogged);
  EXPECT_EQ(codec->bytes, 160);
  EXPECT_FALSE(nullLogged);

  // A nonzero second argument keeps the decoder and 0 releases it; the repeated call shows that
  // resetting an empty pointer is harmless.
  ResetNVRSpeak(codec, 1);
  EXPECT_TRUE(codec);
  ResetNVRSpeak(codec, 0);
  ResetNVRSpeak(codec, 0);
  EXPECT_FALSE(codec);
  EXPECT_EQ(FakeCodec::alive, 0);
}

TEST(DiskStatus, SizesAreTruncatedTenthsOfAGibibyte) {
  // Tenths are cut, not rounded: 465.76 GiB gives "465.7". An eleventh of a GiB is about 0.09, so
  // it prints "0" with no decimal part. A tenth in integer division is 107374182 bytes, just short
  // of 0.1, hence the + 1.
  struct Case {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {500ull << 30, "500"},          {static_cast<uint64_t>(465.76 * (1ull << 30)), "465.7"}, {(1ull << 30) / 11, "0"},
      {(1ull << 30) / 10 + 1, "0.1"}, {static_cast<uint64_t>(1.99 * (1ull << 30)), "1.9"},     {0, "0"},
  };
  for (const Case& c : cases) {
    char text[32];
    EXPECT_EQ(FormatDiskSize(c.bytes, text), 0);
    EXPECT_STREQ(text, c.text) << c.bytes;
  }
}

TEST(DiskStatus, MountsWithStorageOnly) {
  const std::string dir = kavo::test::MakeTempDir("mounts");
  const std::string mounts = dir + "mounts";
  // A second folder of the same file system, as a bind mount shows it.
  const std::string bound = dir + "bound";
  std::filesystem::create_directory(bound);
  kavo::test::WriteFile(mounts,
                        "proc /proc proc rw 0 0\n"
                        "sysfs /sys sysfs rw 0 0\n"
                        "tmpfs /run tmpfs rw 0 0\n"
                        "disk " +
                            dir +
                            " ext4 rw 0 0\n"
                            "disk " +
                            dir +
                            " ext4 rw 0 0\n"
                            "disk " +
                            bound +
                            " ext4 rw 0 0\n"
                            "gone /no/such/mount ext4 rw 0 0\n");
  // Starting with three entries shows that the call replaces what the list held instead of
  // appending to it.
  std::vector<HDDSpaceInfo> disks(3);
  EXPECT_EQ(GetDiskSpaceList(disks, mounts.c_str()), 1);
  ASSERT_EQ(disks.size(), 1u) << "pseudo file systems, repeats of a file system and unreadable mounts are left out";
  EXPECT_EQ(std::string(disks[0].szRoot), dir);
  // The total is compared because it stays stable between the two calls, unlike free space. The
  // cast comes before the multiplication, so the product is computed in 64 bits.
  struct statvfs st;
  ASSERT_EQ(statvfs(dir.c_str(), &st), 0);
  EXPECT_EQ(disks[0].nTotalBytes, static_cast<uint64_t>(st.f_blocks) * st.f_frsize);

  CHDDStatusDlg box;
  EXPECT_EQ(box.windowTitle(), LoadString(1526));
  CReportCtrl* list = box.List();
  ASSERT_EQ(list->columnCount(), 3);
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), LoadString(1529));
  EXPECT_EQ(list->columnWidth(0), 240);
  EXPECT_EQ(list->columnWidth(2), 130);
  // Rows already in the list are dropped first, so the single row counted below comes from
  // FillDiskList.
  list->RemoveRows();
  box.FillDiskList(disks);
  ASSERT_EQ(list->GetItemCount(), 1);
  char total[32];
  FormatDiskSize(disks[0].nTotalBytes, total);
  EXPECT_EQ(list->GetItemText(0, 2), QString(total));
}

}  // namespace
