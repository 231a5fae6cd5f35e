#include "TDriveComboBox.h"

#include "folders.h"
#include "mountLine.h"

#include <QDir>
#include <QFile>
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
    const std::string root = QFile::encodeName(temp.path()).toStdString();
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("Vol One"))));
    const std::string mountinfo = root + "/mountinfo";
    std::ofstream(mountinfo) << mountLine(1, "/", "ext4", "/dev/sda1")
                             << mountLine(2, root + "/Vol\\040One", "ext4", "/dev/sdb1")
                             << mountLine(3, root + "/gone", "ext4", "/dev/sdc1");
    setMountInfoPath(mountinfo);
    TDriveComboBox combo;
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
    const std::vector<std::pair<int, std::string>> choices = {{1, root + "/Vol One"}, {2, root + "/Vol One"},
                                                              {2, root + "/Vol One"}, {0, "/"}};
    for (const auto &[index, drive] : choices) {
        combo.setCurrentIndex(index);
        emit combo.activated(index);
        EXPECT_EQ(combo.drive(), drive) << index;
    }
    EXPECT_EQ(changes, 4);
}
