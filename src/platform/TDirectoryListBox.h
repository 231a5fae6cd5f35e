#pragma once

#include "paths.h"

#include <QIcon>
#include <QListWidget>

#include <string>
#include <vector>

// An absolute, lexically cleaned folder path (relative ones resolve against the current folder),
// without a trailing "/" except for "/" itself.
std::string absoluteFolder(const std::string &path);
// Makes folder the process's current folder and remembers it as its drive's current folder.
// Throws std::runtime_error with the system's reason when the folder cannot be entered.
void enterFolder(const std::string &folder);
// The folder entered last on drive in this session, or the drive's mount point.
std::string driveFolder(const std::string &drive);
// The order of the folder and file lists: sortNamesIgnoringCase.
void sortFileNames(std::vector<std::string> &names);
struct FolderEntry
{
    std::string name;
    bool isFolder = false;
};
// The entries of folder that the lists show: hidden (dot) names left out, in the order of the directory;
// none when it cannot be read. Links count as what they point to.
std::vector<FolderEntry> listVisibleEntries(const std::string &folder);
// The subfolders of folder, sorted.
std::vector<std::string> listSubfolders(const std::string &folder);

// The folder list: the path from "/" down to the current folder, one level per entry, then the current
// folder's subfolders. Every folder it enters becomes the process's current folder.
class TDirectoryListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget *parent = nullptr);
    ~TDirectoryListBox() override;

    const std::string &directory() const { return m_directory; }
    // An empty path or the current folder changes nothing; a folder that cannot be entered throws
    // and leaves the list as it was.
    void setDirectory(const std::string &path);
    std::string drive() const;
    // Another drive opens that drive's current folder; the current drive changes nothing.
    void setDrive(const std::string &drive);
    // Opens the folder of the selected entry.
    void openCurrent();

    std::string itemPath(int row) const;
    // The row of the current folder.
    int currentEntry() const { return m_currentEntry; }

signals:
    void entryClicked();

protected:
    // Runs whenever the user moves the selection, by mouse or by keyboard.
    virtual void Click();
    virtual void DblClick();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    class EntryDelegate;

    void createGlyphs();
    void buildList();
    void showCurrentEntry();
    void selectionMoved();
    void entryDoubleClicked();

    std::string m_directory;
    // The folder of each entry: the path levels, then the subfolders.
    std::vector<std::string> m_paths;
    int m_currentEntry = 0;
    bool m_building = false;
    bool m_inMousePress = false;
    bool m_clickPending = false;
    QIcon m_openGlyph;
    QIcon m_currentGlyph;
    QIcon m_closedGlyph;
};
