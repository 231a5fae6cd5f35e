#pragma once

#include "folders.h"

#include <QIcon>
#include <QListWidget>

#include <string>
#include <vector>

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
    // The list opened another folder.
    void directoryChanged();

protected:
    // Runs whenever the user moves the selection, by mouse or by keyboard.
    virtual void Click();
    virtual void DblClick();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // The first showing reads the folder again: it may have changed since the list was made.
    void showEvent(QShowEvent *event) override;

private:
    class EntryDelegate;

    void createGlyphs();
    void buildList();
    void showCurrentEntry();
    void selectionMoved();
    bool completesDoubleClick(const QMouseEvent &event);

    std::string m_directory;
    // The folder of each entry: the path levels, then the subfolders.
    std::vector<std::string> m_paths;
    int m_currentEntry = 0;
    bool m_building = false;
    bool m_inMousePress = false;
    bool m_clickPending = false;
    bool m_shown = false;
    // The last press that could begin a double click.
    bool m_pressRecorded = false;
    quint64 m_pressTime = 0;
    QPointF m_pressPosition;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    QIcon m_openGlyph;
    QIcon m_currentGlyph;
    QIcon m_closedGlyph;
};
