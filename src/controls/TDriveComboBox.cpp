/*
 * Provides the drive combo box and a case-insensitive lookup of bitmap resources. The box lists
 * mountedVolumes() in order, so entry i stands for m_volumes[i]. The drive is tracked in m_drive:
 * setDrive and entryChosen update it and move the selection. Entries that addEntry appends after
 * the drives have no volume behind them.
 */
#include "TDriveComboBox.h"

#include "paths.h"

#include <QApplication>
#include <QBitmap>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QStyle>

namespace {

// Fixed, and any kind without its own case, gets the hard-disk glyph.
QIcon glyphOf(DriveKind kind)
{
    QStyle *style = QApplication::style();
    switch (kind) {
    case DriveKind::Removable:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    case DriveKind::Network:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case DriveKind::Optical:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case DriveKind::Fixed:
        break;
    }
    return style->standardIcon(QStyle::SP_DriveHDIcon);
}

} // namespace

QPixmap loadBitmapResource(const std::string &name)
{
    const QString wanted = QString::fromStdString(name) + QStringLiteral(".bmp");
    // Walks every resource folder recursively and returns the first file whose name matches, in
    // the iterator's order.
    QDirIterator resources(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (resources.hasNext()) {
        const QString path = resources.next();
        if (resources.fileName().compare(wanted, Qt::CaseInsensitive) == 0)
            return QPixmap(path);
    }
    return QPixmap();
}

TDriveComboBox::TDriveComboBox(QWidget *parent)
    : QComboBox(parent)
    , m_volumes(mountedVolumes())
    , m_drive(driveOf(currentFolder(), m_volumes))
{
    setIconSize(QSize(18, 16));
    addDriveEntries();
    setDrive(m_drive);
    connect(this, &QComboBox::activated, this, &TDriveComboBox::entryChosen);
}

TDriveComboBox::~TDriveComboBox() = default;

void TDriveComboBox::setDrive(const std::string &mountPoint)
{
    m_drive = mountPoint;
    // There is no break, so the last volume with a matching mount point is selected. When none
    // matches, the selection stays as it was, although m_drive has still changed.
    for (std::size_t i = 0; i < m_volumes.size(); ++i) {
        if (m_volumes[i].mountPoint == mountPoint)
            setCurrentIndex(static_cast<int>(i));
    }
}

void TDriveComboBox::addEntry(const QString &text, const QPixmap &glyph)
{
    QPixmap keyed = glyph;
    if (keyed.isNull()) {
        addItem(QIcon(), text);
        return;
    }
    // Every pixel with the bottom-left pixel's colour becomes transparent.
    keyed.setMask(glyph.createMaskFromColor(glyph.toImage().pixelColor(0, glyph.height() - 1)));
    // At a scale factor of 2 the icon would smooth the little bitmap into a blur: each pixel doubled stays sharp.
    QPixmap doubled = keyed.scaled(keyed.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A ratio of 2 makes the doubled pixmap draw at the same logical size as keyed.
    doubled.setDevicePixelRatio(2);
    QIcon icon(keyed);
    icon.addPixmap(doubled);
    addItem(icon, text);
}

void TDriveComboBox::addDriveEntries()
{
    // These entries use style icons instead of addEntry, and they keep volume order, which
    // entryChosen relies on when it maps an index back to m_volumes.
    for (const Volume &v : m_volumes)
        addItem(glyphOf(v.kind), QFile::decodeName(QByteArray::fromStdString(v.mountPoint)));
}

void TDriveComboBox::entryChosen(int index)
{
    // An entry past the volumes, or index -1, leaves m_drive unchanged, but changed() is still
    // emitted.
    if (index >= 0 && static_cast<std::size_t>(index) < m_volumes.size())
        m_drive = m_volumes[static_cast<std::size_t>(index)].mountPoint;
    emit changed();
}
