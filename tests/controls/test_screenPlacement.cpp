/*
 * Tests placeInside, which gets a window's client rectangle, its frame margins and an available
 * area and returns the framed window's top-left, and keepOnScreen, which moves a real widget onto
 * its screen's available area. The placeInside cases come from a table, each reported under its
 * own name.
 */
#include "screenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct PlacementCase
{
    const char *name;
    QRect client;
    QRect available;
    QPoint place;
};

// The frame adds 8 pixels to the width and 34 to the height. For MainWindowAtTwiceTheScale the
// framed window is 613x432; starting at (157,185) it would end at 770 and 617, so it moves to
// 640-613 = 27 and 488-432 = 56.
const QMargins frame(4, 30, 4, 4);

// A 2x scale on a 1280x1024 screen leaves 640x512 logical pixels, less a panel.
const PlacementCase placements[] = {
    {"FitsAsDesigned", QRect(161, 215, 605, 398), QRect(0, 0, 1024, 768), QPoint(157, 185)},
    {"MainWindowAtTwiceTheScale", QRect(161, 215, 605, 398), QRect(0, 0, 640, 488), QPoint(27, 56)},
    {"SourceChooserAtTwiceTheScale", QRect(284, 182, 377, 253), QRect(0, 0, 640, 488), QPoint(255, 152)},
    {"AreaNotAtTheOrigin", QRect(4, 30, 100, 100), QRect(0, 24, 640, 488), QPoint(0, 24)},
    {"LargerThanTheAreaKeepsItsTopLeftIn", QRect(500, 500, 900, 900), QRect(0, 0, 640, 488), QPoint(0, 0)},
};

// Empty fixture: each case comes in through GetParam.
class PlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(PlacementTest, TheFrameEndsInsideTheArea)
{
    const PlacementCase &c = GetParam();
    EXPECT_EQ(placeInside(c.client, frame, c.available), c.place);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacementTest, ::testing::ValuesIn(placements),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(screenPlacement, AWindowAboutToShowIsMovedOntoItsScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(200, 100);
    window.move(available.right() - 50, available.bottom() - 20);
    keepOnScreen(&window);
    // The same 8 and 34 pixels of frame are added, so the whole framed window must fit the
    // available area.
    const QRect outer = QRect(window.pos(), window.size()).marginsAdded(QMargins(0, 0, 8, 34));
    EXPECT_TRUE(available.contains(outer)) << outer.x() << "," << outer.y();

    // A window already inside the area must stay exactly where it is.
    window.move(available.topLeft() + QPoint(10, 10));
    keepOnScreen(&window);
    EXPECT_EQ(window.pos(), available.topLeft() + QPoint(10, 10));
}

} // namespace
