#pragma once

#include "volumes.h"

#include <QComboBox>
#include <QPixmap>

#include <string>
#include <vector>

// A bitmap of the program's resources by name, the name matched without regard to case; null when
// there is none.
QPixmap loadBitmapResource(const std::string &name);

// The drive list: one entry per volume, shown by its mount point with a glyph for its kind. Entries that
// others append after the drives name no drive; choosing one only reports the change.
class TDriveComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget *parent = nullptr);
    ~TDriveComboBox() override;

    // The mount point of the drive chosen last (at first, the drive of the process's current folder).
    const std::string &drive() const { return m_drive; }
    void setDrive(const std::string &mountPoint);
    const std::vector<Volume> &volumes() const { return m_volumes; }

    // Appends an entry that names no drive. The colour of the glyph's bottom-left pixel is transparent.
    void addEntry(const QString &text, const QPixmap &glyph);

signals:
    // The user chose an entry, the same one again included.
    void changed();

private:
    void addDriveEntries();
    void entryChosen(int index);

    std::vector<Volume> m_volumes;
    std::string m_drive;
};
