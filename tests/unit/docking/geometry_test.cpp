/*
 * Exercises the placement arithmetic of docking on plain values, with no window involved. A
 * monitor's physical work area is first converted to logical pixels, and the result is the area in
 * which the icon is placed or a saved or default rectangle is fitted together with its frame. The
 * cases concentrate on edges, offset monitors and areas too small for what they should hold.
 */
#include "docking/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "docking/dock_printing.hpp"

namespace quillet::docking {
namespace {

using platform::FrameExtents;
using platform::Monitor;
using platform::Point;

const Monitor kFullHd{{0, 0, 1920, 1040}, 1.0};
// The width has no exact logical value (2560 / 1.5 is about 1706.67) while the height gives 928,
// so rounding would show on the x axis.
const Monitor kScaled{{0, 0, 2560, 1392}, 1.5};

TEST(LogicalWorkArea, DividesEveryValueByTheMonitorsScaleUnrounded) {
  struct Case {
    const char* name;
    Monitor monitor;
    LogicalWorkArea expected;
  };
  // Origins are scaled like sizes: -2400 / 1.5 = -1600. A scale of 0 or NaN is replaced by 1, also
  // in the returned area, because dividing by it would spoil every later coordinate.
  for (const Case& c : {
           Case{"scale 1", kFullHd, {{0, 0, 1920, 1040}, 1.0}},
           Case{"scale 1.5", kScaled, {{0, 0, 2560 / 1.5, 928}, 1.5}},
           Case{"second monitor left of the first", {{-2400, -300, 2400, 1500}, 1.5}, {{-1600, -200, 1600, 1000}, 1.5}},
           Case{"unknown density counts as 1", {{0, 0, 1920, 1040}, 0.0}, {{0, 0, 1920, 1040}, 1.0}},
           Case{"non-finite density counts as 1", {{0, 0, 1920, 1040}, NAN}, {{0, 0, 1920, 1040}, 1.0}},
       }) {
    EXPECT_EQ(logical_work_area(c.monitor), c.expected) << c.name;
  }
}

TEST(IconPlacement, KeepsTheIconEightPixelsInsideTheWorkArea) {
  struct Case {
    const char* name;
    Monitor monitor;
    // In logical pixels, unlike the monitor, whose work area is physical.
    Point candidate;
    Point expected;
  };
  // With a 56-pixel icon and margins of 8, x on kFullHd runs from 8 to 1920 - 56 - 8 = 1856. At a
  // width of 72 only x = 8 is left. Below that the icon is centred, (60 - 56) / 2 = 2, and once
  // the area is narrower than the icon it sits at the area's start. Each axis is handled on its
  // own, so y stays 500 in the 60 × 1000 area.
  for (const Case& c : {
           Case{"inside stays where it is", kFullHd, {1000, 200}, {1000, 200}},
           Case{"past the left and the bottom", kFullHd, {-30, 1030}, {8, 976}},
           Case{"past the right and the top", kFullHd, {1900, -50}, {1856, 8}},
           Case{"scale 1.5, unrounded bounds", kScaled, {2000, 1000}, {2560 / 1.5 - 64, 864}},
           Case{"panel on the left", {{48, 0, 1872, 1080}, 1.0}, {0, 500}, {56, 500}},
           Case{"panel at the top", {{0, 32, 1920, 1048}, 1.0}, {300, 0}, {300, 40}},
           Case{"monitor at negative coordinates", {{-1280, -100, 1280, 1024}, 1.0}, {100, -500}, {-64, -92}},
           Case{"work area just wide enough", {{0, 0, 72, 72}, 1.0}, {500, -500}, {8, 8}},
           Case{"work area narrower than the margins: centred", {{0, 0, 60, 1000}, 1.0}, {500, 500}, {2, 500}},
           Case{"work area narrower than the icon: at its start", {{10, 20, 40, 30}, 1.0}, {500, 500}, {10, 20}},
       }) {
    const Point placed = place_icon(c.candidate, logical_work_area(c.monitor));
    EXPECT_DOUBLE_EQ(placed.x, c.expected.x) << c.name;
    EXPECT_DOUBLE_EQ(placed.y, c.expected.y) << c.name;
  }
}

TEST(RestoreGeometry, FitsTheSavedOrDefaultGeometryIntoTheWorkArea) {
  struct Case {
    const char* name;
    Monitor monitor;
    // Empty selects the default geometry of 900 × 620.
    std::optional<DockRect> saved;
    DockRect expected;
    FrameExtents frame{};  // of the decorated window, logical pixels
  };
  // The side borders add 2 to the width, and the title bar and bottom border add 25 to the height.
  const FrameExtents openbox{1, 1, 24, 1};
  const FrameExtents title_bar_only{0, 0, 37, 0};
  // The size is cut to the work area less the frame, 1920 - 2 = 1918, but the least size of 620 ×
  // 420 wins over a smaller area. The position is then pulled in for that size: 1920 - 902 = 1018.
  // The default's y is half the spare height but at least 20, so a height of 640 gives 20 and not
  // 10. At a height of 500 the size is cut to 500, which moves y to 0.
  for (const Case& c : {
           Case{"saved geometry that fits", kFullHd, DockRect{1000, 200, 916, 659}, {1000, 200, 916, 659}},
           Case{"second monitor: pulled in and cut to its height", {{1920, 0, 1280, 680}, 1.0},
                DockRect{1500, 900, 1000, 700}, {1920, 0, 1000, 680}},
           Case{"saved width above the work area", kFullHd, DockRect{100, 100, 2500, 700}, {0, 100, 1920, 700}},
           Case{"saved size below the least size", kFullHd, DockRect{50, 60, 300, 200}, {50, 60, 620, 420}},
           Case{"panels on the left and at the top", {{48, 32, 1872, 1048}, 1.0}, DockRect{0, 0, 800, 600},
                {48, 32, 800, 600}},
           Case{"default near the right edge", {{0, 0, 1280, 680}, 1.0}, std::nullopt, {360, 30, 900, 620}},
           Case{"default at least 20 below the top", {{0, 0, 1280, 640}, 1.0}, std::nullopt, {360, 20, 900, 620}},
           Case{"default on a full HD work area", kFullHd, std::nullopt, {1000, 210, 900, 620}},
           Case{"default at scale 1.5", kScaled, std::nullopt, {2560 / 1.5 - 920, 154, 900, 620}},
           Case{"default pulled inside a short work area", {{0, 0, 1280, 500}, 1.0}, std::nullopt,
                {360, 0, 900, 500}},
           Case{"work area below the least size: least size at its corner", {{100, 50, 500, 300}, 1.0},
                DockRect{400, 400, 900, 620}, {100, 50, 620, 420}},
           Case{"empty work area", {{0, 0, 0, 0}, 1.0}, std::nullopt, {0, 0, 620, 420}},
           Case{"frame against the bottom-left corner: the whole frame inside", {{0, 0, 1920, 1080}, 1.0},
                DockRect{-40, 700, 900, 620}, {0, 1080 - 645, 900, 620}, openbox},
           Case{"frame against a bottom panel", {{0, 0, 1920, 1056}, 1.0}, DockRect{1500, 900, 900, 620},
                {1920 - 902, 1056 - 645, 900, 620}, openbox},
           Case{"frame against the top-right corner", kFullHd, DockRect{1800, -10, 900, 620},
                {1920 - 902, 0, 900, 620}, openbox},
           Case{"saved size cut so the frame fits too", kFullHd, DockRect{0, 0, 2500, 1100},
                {0, 0, 1918, 1040 - 25}, openbox},
           Case{"title bar alone", kFullHd, DockRect{300, 1000, 900, 620}, {300, 1040 - 657, 900, 620}, title_bar_only},
       }) {
    const DockRect restored = restore_geometry(c.saved, logical_work_area(c.monitor), c.frame);
    EXPECT_DOUBLE_EQ(restored.x, c.expected.x) << c.name;
    EXPECT_DOUBLE_EQ(restored.y, c.expected.y) << c.name;
    EXPECT_DOUBLE_EQ(restored.width, c.expected.width) << c.name;
    EXPECT_DOUBLE_EQ(restored.height, c.expected.height) << c.name;
  }
}

}  // namespace
}  // namespace quillet::docking
