// The e-map record files: the byte layout against golden bytes and an
// independent reader, files cut inside a record, texts without terminator.
#include <gtest/gtest.h>

#include <filesystem>

#include "sys/TextCodec.h"
#include "tests/support/TestSupport.h"
#include "wallmap/MapFiles.h"

namespace {

// The absolute source path lets the test run from any working directory.
const std::string kScript = std::string(KAVO_SOURCE_DIR) + "/tests/wallmap/map_records.py";

// Runs the script with its input redirected from a fresh file and returns what it printed. A
// non-zero exit fails the test and shows that output.
std::string Python(const std::string& args, const std::string& input = {}) {
  const std::string in = kavo::test::MakeTempDir("py") + "in.txt";
  kavo::test::WriteFile(in, input);
  int status = -1;
  std::string out = kavo::test::RunCommand("python3 " + kScript + " " + args + " < " + in, &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// Lowest byte first, whatever the host's byte order. The cast to unsigned keeps the shift well
// defined for negatives: -7 becomes F9 FF FF FF.
std::string I32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
  return s;
}

// Pads with zero bytes up to the field's size; a longer text would be cut without a terminator.
std::string Field(const std::string& text, size_t size) {
  std::string s = text;
  s.resize(size, '\0');
  return s;
}

// The sub-map flag follows from the parent: an empty parent name gives 0, any other gives 1.
MapInfo Map(const char* name, const char* image, const char* parent, int x, int y) {
  MapInfo m;
  m.bSubMap = parent[0] ? 1 : 0;
  kavo::CopyField(m.szMapName, name);
  kavo::CopyField(m.szImagePath, image);
  kavo::CopyField(m.szParentMap, parent);
  m.x = x;
  m.y = y;
  return m;
}

MapDevInfo Icon(const char* map, const char* dev, int alarm, int x, int y) {
  MapDevInfo d;
  kavo::CopyField(d.szMapName, map);
  kavo::CopyField(d.szDevName, dev);
  d.nAlarm = alarm;
  d.x = x;
  d.y = y;
  return d;
}

// Tests share one folder on disk, so it is removed before each of them. Save works without it,
// whereas a test that writes by other means must create it first.
class MapFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::remove_all(mapfile::Folder()); }
};

TEST_F(MapFilesTest, RecordsHaveTheirGoldenBytes) {
  // A map record is 4 + 3 * 1024 + 2 * 4 = 3084 bytes. The negative y shows that coordinates are
  // stored signed.
  const MapInfo map = Map("Floor 2", "/srv/maps/floor2.jpg", "Site", 320, -7);
  EXPECT_EQ(mapfile::PackMap(map), I32(1) + Field("Floor 2", 1024) + Field("/srv/maps/floor2.jpg", 1024) +
                                       Field("Site", 1024) + I32(320) + I32(-7));
  // A device record is 1024 + 256 + 3 * 4 = 1292 bytes. 0x12345678 has four different bytes, so a
  // wrong byte order would show up as 12 34 56 78 where 78 56 34 12 is expected.
  const MapDevInfo icon = Icon("Floor 2", "Door cam", 1, 0x12345678, 40);
  EXPECT_EQ(mapfile::PackDev(icon),
            Field("Floor 2", 1024) + Field("Door cam", 256) + I32(0) + I32(0x12345678) + I32(40))
      << "the alarm state is stored as 0";
  EXPECT_EQ(mapfile::PackMap(map).size(), mapfile::kMapRecord);
  EXPECT_EQ(mapfile::PackDev(icon).size(), mapfile::kDevRecord);
}

TEST_F(MapFilesTest, AnIndependentReaderSeesWhatWeWrite) {
  const std::vector<MapInfo> maps = {Map("Site", "/m/site.jpg", "", 0, 0),
                                     Map("Hall \xb4\xf3\xcc\xfc", "/m/h.jpg", "Site", 55, 66)};
  const std::vector<MapDevInfo> devs = {Icon("Site", "cam-1", 1, 100, 200),
                                        Icon("Hall \xb4\xf3\xcc\xfc", "cam-2", 0, 3, 4)};
  ASSERT_TRUE(mapfile::Save(maps, devs));
  EXPECT_EQ(Python("dump maps " + mapfile::MapInfoPath()),
            "{\"bSubMap\": 0, \"szImagePath\": \"/m/site.jpg\", \"szMapName\": \"Site\", \"szParentMap\": \"\", \"x\": "
            "0, \"y\": 0}\n"
            "{\"bSubMap\": 1, \"szImagePath\": \"/m/h.jpg\", \"szMapName\": \"Hall \\u00b4\\u00f3\\u00cc\\u00fc\", "
            "\"szParentMap\": \"Site\", \"x\": 55, \"y\": 66}\n");
  EXPECT_EQ(Python("dump devs " + mapfile::MapDevInfoPath()),
            "{\"nAlarm\": 0, \"szDevName\": \"cam-1\", \"szMapName\": \"Site\", \"x\": 100, \"y\": 200}\n"
            "{\"nAlarm\": 0, \"szDevName\": \"cam-2\", \"szMapName\": \"Hall \\u00b4\\u00f3\\u00cc\\u00fc\", \"x\": 3, "
            "\"y\": 4}\n");
}

TEST_F(MapFilesTest, WeReadFilesMadeByTheIndependentWriter) {
  // SetUp has removed the folder and the script is about to write into it.
  std::filesystem::create_directories(mapfile::Folder());
  // The first record carries a negative number and the largest 32-bit one. The second leaves
  // fields out, and the order in the file, child before parent, must survive loading.
  Python("make maps " + mapfile::MapInfoPath(),
         "{\"bSubMap\": 1, \"szMapName\": \"B\", \"szImagePath\": \"/p/b.jpg\", \"szParentMap\": \"A\", \"x\": -5, "
         "\"y\": 2147483647}\n"
         "{\"szMapName\": \"A\", \"szImagePath\": \"/p/a.jpg\"}\n");
  Python("make devs " + mapfile::MapDevInfoPath(),
         "{\"szMapName\": \"A\", \"szDevName\": \"cam\", \"nAlarm\": 1, \"x\": 9, \"y\": 8}\n");
  std::vector<MapInfo> maps;
  std::vector<MapDevInfo> devs;
  mapfile::Load(maps, devs);
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_STREQ(maps[0].szMapName, "B");
  EXPECT_STREQ(maps[0].szParentMap, "A");
  EXPECT_EQ(maps[0].bSubMap, 1);
  EXPECT_EQ(maps[0].x, -5);
  EXPECT_EQ(maps[0].y, 2147483647);
  EXPECT_STREQ(maps[1].szImagePath, "/p/a.jpg");
  ASSERT_EQ(devs.size(), 1u);
  EXPECT_STREQ(devs[0].szDevName, "cam");
  EXPECT_EQ(devs[0].nAlarm, 0) << "an icon never starts in alarm";
  EXPECT_EQ(devs[0].x, 9);
}

TEST_F(MapFilesTest, PartRecordsAreIgnoredAndTextsAreTerminated) {
  struct Case {
    size_t extra;
    size_t want;
  };
  const std::string one = mapfile::PackMap(Map("m", "i", "", 1, 2));
  // With records of 3084 bytes, 3083 extra bytes are one short of a third record and are ignored;
  // 3084 complete it.
  for (const Case& c : std::vector<Case>{{0, 2}, {1, 2}, {3083, 2}, {3084, 3}}) {
    std::string bytes = one + one + std::string(c.extra, 'z');
    EXPECT_EQ(mapfile::ParseMaps(bytes).size(), c.want) << c.extra;
  }
  std::string full(mapfile::kMapRecord, 'A');  // no terminator anywhere
  const std::vector<MapInfo> maps = mapfile::ParseMaps(full);
  ASSERT_EQ(maps.size(), 1u);
  // The last of the field's 1024 bytes must hold the terminator, so 1023 letters remain and the
  // text does not run on into the next field.
  EXPECT_EQ(std::string(maps[0].szMapName), std::string(1023, 'A'));
  EXPECT_EQ(std::string(maps[0].szParentMap), std::string(1023, 'A'));
  // Two whole records and 5 spare bytes give two entries. Four FF bytes read as a signed number
  // are -1, and the 256-byte name keeps 255.
  const std::vector<MapDevInfo> devs = mapfile::ParseDevs(std::string(mapfile::kDevRecord * 2 + 5, '\xff'));
  ASSERT_EQ(devs.size(), 2u);
  EXPECT_EQ(std::string(devs[1].szDevName).size(), 255u);
  EXPECT_EQ(devs[1].x, -1);
  EXPECT_TRUE(mapfile::ParseMaps("").empty());
}

TEST_F(MapFilesTest, MissingFilesLoadEmptyAndSavesRoundTrip) {
  // The vectors start filled so that the test can tell a Load that empties them from one that
  // leaves them alone.
  std::vector<MapInfo> maps = {Map("x", "y", "", 0, 0)};
  std::vector<MapDevInfo> devs = {Icon("x", "d", 0, 1, 1)};
  mapfile::Load(maps, devs);
  EXPECT_TRUE(maps.empty());
  EXPECT_TRUE(devs.empty());
  const std::vector<MapInfo> wrote = {Map("a", "/a.jpg", "", 0, 0), Map("b", "/b.png", "a", 10, 20)};
  ASSERT_TRUE(mapfile::Save(wrote, {Icon("b", "cam", 1, 30, 40)}));
  mapfile::Load(maps, devs);
  ASSERT_EQ(maps.size(), 2u);
  // Comparing the packed forms covers all stored fields at once, padding included.
  EXPECT_EQ(mapfile::PackMap(maps[1]), mapfile::PackMap(wrote[1]));
  ASSERT_EQ(devs.size(), 1u);
  EXPECT_EQ(mapfile::PackDev(devs[0]), mapfile::PackDev(Icon("b", "cam", 0, 30, 40)));
  // Saving replaces the file's content: two maps make exactly 2 * 3084 = 6168 bytes, with no
  // header around them.
  EXPECT_EQ(std::filesystem::file_size(mapfile::MapInfoPath()), 2 * mapfile::kMapRecord);
}

}  // namespace
