// The map operations without widgets: deleting a map with its whole
// sub-tree, placing and moving icons, the alarm state, hit tests and the
// zoom and drag steps.
#include <gtest/gtest.h>

#include <algorithm>

#include "wallmap/MapModel.h"

namespace {

// Drives MapModel and the free functions ZoomIn, ZoomOut and ClampDrag with small literal inputs.
// Each model test fills its own MapModel, changes it by map or device name, then reads the result
// back through Maps() and Devs(). Both lists keep the order of insertion, so the expected lists
// and fixed indices below depend on the order of the AddMap and PlaceIcon calls. Names reduces the
// map list to strings so that one comparison covers content and order.
std::vector<std::string> Names(const MapModel& m) {
  std::vector<std::string> out;
  for (const MapInfo& i : m.Maps()) out.emplace_back(i.szMapName);
  return out;
}

// Site ─┬─ A ─── A1 ─── A1x
//       └─ B ─── B1
// Other
MapModel Tree() {
  MapModel m;
  m.AddMap("Site", "/site.jpg", false, "", 0, 0);
  m.AddMap("A", "/a.jpg", true, "Site", 10, 10);
  m.AddMap("B", "/b.jpg", true, "Site", 50, 50);
  m.AddMap("A1", "/a1.jpg", true, "A", 5, 5);
  m.AddMap("B1", "/b1.jpg", true, "B", 5, 5);
  m.AddMap("A1x", "/a1x.jpg", true, "A1", 5, 5);
  m.AddMap("Other", "/o.jpg", false, "", 0, 0);
  return m;
}

}  // namespace

TEST(MapModel, DeletingAMapTakesItsWholeSubTreeAndTheirIcons) {
  MapModel m = Tree();
  m.PlaceIcon("cam-site", "Site", 1, 1);
  m.PlaceIcon("cam-b1", "B1", 2, 2);
  m.PlaceIcon("cam-other", "Other", 3, 3);
  // The icon lies on B1, the child of B: HasIconsOn looks at the one map, SubTreeHasIcons also at
  // what hangs below it.
  EXPECT_FALSE(m.HasIconsOn("B"));
  EXPECT_TRUE(m.SubTreeHasIcons("B")) << "the question covers every map that goes";
  EXPECT_FALSE(m.SubTreeHasIcons("A"));
  EXPECT_EQ(m.DeleteMap("Site"), "");
  EXPECT_EQ(Names(m), std::vector<std::string>{"Other"}) << "both sub-maps and all their descendants";
  ASSERT_EQ(m.Devs().size(), 1u);
  EXPECT_STREQ(m.Devs()[0].szDevName, "cam-other");

  // A second tree is needed because the first one has lost all its maps but Other. A1x hangs two
  // levels below A, so removing only direct children would leave it behind.
  MapModel n = Tree();
  EXPECT_EQ(n.DeleteMap("A"), "Site") << "the parent becomes the current map";
  EXPECT_EQ(Names(n), (std::vector<std::string>{"Site", "B", "B1", "Other"}));
}

TEST(MapModel, ACycleInADamagedFileEndsTheWalk) {
  MapModel m;
  // AddMap takes a parent that does not exist yet, which makes the loop X to Y to X possible. Z is
  // its own parent. The walk has to remember the maps it has visited, or it would never return.
  m.AddMap("X", "", true, "Y", 0, 0);
  m.AddMap("Y", "", true, "X", 0, 0);
  m.AddMap("Z", "", true, "Z", 0, 0);
  EXPECT_EQ(m.SubTree("X"), (std::vector<std::string>{"X", "Y"}));
  m.DeleteMap("Z");
  EXPECT_EQ(Names(m), (std::vector<std::string>{"X", "Y"}));
  m.DeleteMap("X");
  EXPECT_TRUE(m.Maps().empty());
}

TEST(MapModel, NamesAreUniqueAndSubMapsKeepTheirHotSpot) {
  MapModel m;
  EXPECT_TRUE(m.AddMap("Top", "/t.jpg", false, "ignored", 7, 7));
  EXPECT_FALSE(m.AddMap("Top", "/other.jpg", false, "", 0, 0));
  EXPECT_TRUE(m.AddMap("Sub", "/s.jpg", true, "Top", 30, 40));
  EXPECT_STREQ(m.Maps()[0].szParentMap, "") << "a top map has no parent";
  EXPECT_EQ(m.Maps()[0].x, 0);
  EXPECT_EQ(m.Maps()[1].bSubMap, 1);
  EXPECT_STREQ(m.Maps()[1].szParentMap, "Top");
  // The hot spot is at (30, 40), so this point is 9 pixels off on both axes and still hits.
  EXPECT_EQ(m.HotSpotAt("Top", 39, 49), &m.Maps()[1]);
  EXPECT_EQ(m.HotSpotAt("Top", 40, 50), nullptr) << "10 pixels away is outside";
  EXPECT_EQ(m.HotSpotAt("Sub", 30, 40), nullptr) << "only hot spots of the shown map";
}

TEST(MapModel, IconsMoveAndBlinkOnlyOnTheirMap) {
  MapModel m;
  m.PlaceIcon("cam", "A", 10, 10);
  m.PlaceIcon("cam2", "A", 100, 100);
  // The entry of "cam" is changed in place and keeps index 0, so "cam2" stays at index 1, which
  // the IconAt check below expects.
  m.PlaceIcon("cam", "B", 20, 30);
  ASSERT_EQ(m.Devs().size(), 2u) << "placing again moves the icon";
  EXPECT_STREQ(m.Devs()[0].szMapName, "B");
  EXPECT_EQ(m.Devs()[0].x, 20);
  EXPECT_FALSE(m.SetAlarm("cam", "A", 1)) << "icons on other maps are not touched";
  EXPECT_TRUE(m.SetAlarm("cam", "B", 1));
  EXPECT_EQ(m.Devs()[0].nAlarm, 1);
  EXPECT_EQ(m.IconAt("A", 91, 109), 1);
  EXPECT_EQ(m.IconAt("A", 90, 100), -1);
  EXPECT_TRUE(m.RemoveIcon("cam"));
  EXPECT_FALSE(m.RemoveIcon("cam"));
  EXPECT_EQ(m.Devs().size(), 1u);
}

TEST(MapZoom, StepsByATenthOfWhatTheImageExceedsTheView) {
  const MapRect view{0, 0, 400, 300};
  struct Case {
    int natW, natH;
    MapRect in, out;
  };
  // A step moves each edge by a tenth of the excess: (1400 - 400) / 10 = 100 sideways and (800 -
  // 300) / 10 = 50 up and down, so the first step turns 400x300 into 600x400. In the third row the
  // height is already 550 + 250 = 800, so only the width grows.
  for (const Case& c :
       std::vector<Case>{{1400, 800, view, {-100, -50, 500, 350}},
                         {1400, 800, {-100, -50, 500, 350}, {-200, -100, 600, 400}},
                         {1400, 800, {-100, -250, 500, 550}, {-200, -250, 600, 550}},  // as high as natural: only wider
                         {400, 300, view, view},                                       // no larger than the view
                         {200, 100, view, view}}) {
    EXPECT_EQ(ZoomIn(c.in, c.natW, c.natH, 400, 300), c.out) << c.natW << "x" << c.natH;
  }
  EXPECT_EQ(ZoomOut({-100, -50, 500, 350}, 1400, 800, 400, 300), view);
  EXPECT_EQ(ZoomOut(view, 1400, 800, 400, 300), view) << "never smaller than the view";
}

TEST(MapZoom, DragKeepsTheImageOverTheView) {
  const MapRect image{0, 0, 600, 500};
  struct Case {
    int dx, dy, wantX, wantY;
  };
  // The offset carries over from case to case. A 600x500 image over a 400x300 view may move from
  // -200 to 0 on both axes: -50 + 80 = 30 becomes 0, and -500 becomes -200. The last case starts
  // from the limited value, giving -199 and not -499.
  int x = 0, y = 0;
  for (const Case& c :
       std::vector<Case>{{-50, -20, -50, -20}, {80, 0, 0, -20}, {-500, -500, -200, -200}, {1, 1, -199, -199}}) {
    ClampDrag(x, y, c.dx, c.dy, image, 400, 300);
    EXPECT_EQ(x, c.wantX) << c.dx;
    EXPECT_EQ(y, c.wantY) << c.dy;
  }
}
