/*
 * Tests TDriveComboBox, which lists volumes read from the mount info, either the real one or a
 * file named with setMountInfoPath, one entry per mount point with an icon. addEntry appends extra
 * entries with a glyph. drive() follows the selected entry only when that entry is a volume, and
 * changed fires on each activation. A glyph is scaled by repeating pixels, and its keyed corner
 * colour becomes transparent.
 */
#include "TDriveComboBox.h"

#include "folders.h"
#include "mountLine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

TEST(TDriveComboBox, ListsThisMachinesVolumesByMountPoint)
{
    TDriveComboBox combo;
    const std::vector<Volume> &volumes = combo.volumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().mountPoint, "/");
    ASSERT_EQ(combo.count(), static_cast<int>(volumes.size()));
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        // Pseudo file systems never appear, and entries are in the same order as volumes().
        EXPECT_FALSE(isPseudoFileSystem(volumes[i].fsType, volumes[i].mountPoint)) << volumes[i].mountPoint;
        EXPECT_EQ(combo.itemText(static_cast<int>(i)).toStdString(), volumes[i].mountPoint);
        EXPECT_FALSE(combo.itemIcon(static_cast<int>(i)).isNull());
    }
    EXPECT_EQ(combo.drive(), driveOf(currentFolder()));
    EXPECT_EQ(combo.itemText(combo.currentIndex()).toStdString(), combo.drive());
}

TEST(TDriveComboBox, ChoosingAnEntryReportsItAndOnlyDrivesMoveTheDrive)
{
    QTemporaryDir temp;
    // encodeName gives the path in the local 8-bit encoding that the file system and mount info
    // use.
    const std::string root = QFile::encodeName(temp.path()).toStdString();
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("Vol One"))));
    const std::string mountinfo = root + "/mountinfo";
    // "\040" is the mountinfo escape for a space, so the entry must read "Vol One". "gone" is
    // never created.
    std::ofstream(mountinfo) << mountLine(1, "/", "ext4", "/dev/sda1")
                             << mountLine(2, root + "/Vol\\040One", "ext4", "/dev/sdb1")
                             << mountLine(3, root + "/gone", "ext4", "/dev/sdc1");
    setMountInfoPath(mountinfo);
    TDriveComboBox combo;
    // The real mount info is restored straight after construction, and the count below still sees
    // the fake file. The combo's entries therefore come from what it read when it was built.
    setMountInfoPath("/proc/self/mountinfo");

    // A mount point that is no folder here is left out.
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1).toStdString(), root + "/Vol One");
    QPixmap glyph(18, 16);
    glyph.fill(Qt::red);
    combo.addEntry(QStringLiteral(" Desktop"), glyph);
    ASSERT_EQ(combo.count(), 3);

    int changes = 0;
    QObject::connect(&combo, &TDriveComboBox::changed, [&changes] { ++changes; });
    // Index 2 is the added Desktop entry: choosing it, even twice, keeps the last drive. Index 0
    // moves back to "/".
    const std::vector<std::pair<int, std::string>> choices = {{1, root + "/Vol One"}, {2, root + "/Vol One"},
                                                              {2, root + "/Vol One"}, {0, "/"}};
    for (const auto &[index, drive] : choices) {
        combo.setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so
        // the test emits it to act as the user.
        emit combo.activated(index);
        EXPECT_EQ(combo.drive(), drive) << index;
    }
    // changed fires for every activation, the repeat and the non-drive entry included: 4 choices,
    // 4 signals.
    EXPECT_EQ(changes, 4);
}

// At a scale factor of 2 a glyph's pixels are doubled, not smoothed into a blur; its keyed colour stays clear.
TEST(TDriveComboBox, AddedGlyphsStaySharpAtTwiceTheScale)
{
    // The left half (columns 0-8) is black and the right half is white, so a smoothed upscale
    // would blend the two at the seam.
    QImage picture(18, 16, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x)
            picture.setPixelColor(x, y, Qt::black);
    picture.setPixelColor(0, 15, Qt::magenta);
    TDriveComboBox combo;
    combo.addEntry(QStringLiteral(" Desktop"), QPixmap::fromImage(picture));
    // Requesting 18x16 at a device pixel ratio of 2 yields a 36x32 image.
    const QImage doubled = combo.itemIcon(combo.count() - 1).pixmap(QSize(18, 16), 2.0).toImage();
    ASSERT_EQ(doubled.size(), QSize(36, 32));
    // Column 8 doubles to 16-17 and column 9 to 18-19, so 17 must stay pure black and 18 pure
    // white.
    EXPECT_EQ(doubled.pixelColor(17, 4).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(doubled.pixelColor(18, 4).rgb(), QColor(Qt::white).rgb());
    // The magenta pixel at (0,15) covers 0-1 by 30-31 once doubled, and it must be fully
    // transparent.
    EXPECT_EQ(doubled.pixelColor(1, 31).alpha(), 0);
}
