#pragma once

#include <QDialog>
#include <QPixmap>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class TDirectoryListBox;
class TDriveComboBox;

// What both folder choosers are: a fixed tool window with a drive list that ends in My Documents and
// Desktop, a folder list with a line under it naming its folder (where a path can be typed or pasted), OK
// and Cancel. Enter means OK but on Cancel and in the path line, Escape means Cancel; each showing starts
// in the folder list. FormShow runs at every showing.
class ChooserWindow : public QDialog
{
    Q_OBJECT
public:
    ~ChooserWindow() override;

    virtual void FormShow() = 0;

    // The folder list, created by FormCreate.
    TDirectoryListBox *folderList() const;

    TDriveComboBox *Drive1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *btnCancel = nullptr;
    QLineEdit *edtPath = nullptr;

protected:
    explicit ChooserWindow(QWidget *parent);

    static QFont fontOf(const QString &family, int pixelSize);
    // A slot that runs handler as an event handler: an escaping exception becomes the error box.
    static std::function<void()> guarded(std::function<void()> handler);

    void setUpWindow(const QString &title, QSize size, QPoint position);
    // Drive1, Button1 and btnCancel, in that tab order.
    void createDriveAndButtons(const QRect &drive, const QRect &ok, const QRect &cancel);
    void createPathLine(const QRect &geometry);
    // Takes list as the folder list, hidden until FormShow places it, next in the tab order after previous.
    void adoptFolderList(TDirectoryListBox *list, QWidget *previous);
    // Appends My Documents and Desktop to the drive list with the glyphs of these resource names.
    void addSpecialEntries(const char *desktopGlyph, const char *myDocumentsGlyph);
    void releaseGlyphs();
    // Places and shows the folder list, in Verdana at the window's size; nothing before FormCreate.
    void showFolderList(const QRect &geometry);

    // OK's first step: a path typed into the path line is opened first. False when it names no folder
    // (the user is told so) and OK must stop.
    bool takeTypedPath();
    // Opens a folder the user typed; a chooser that shows more of the open folder refreshes that too.
    virtual void openTypedFolder(const std::string &folder);

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class TypedPath { Unchanged, Opened, Refused };
    TypedPath openTypedPath();
    void showOpenFolder();

    TDirectoryListBox *m_folderList = nullptr;
    QPixmap m_desktopGlyph;
    QPixmap m_myDocumentsGlyph;
};

// The folder a path typed into a chooser names, as bytes: "~" is the home folder, a file URL its path, and a
// relative path starts at base. Surrounding blanks count only when the path with them is no folder.
std::string typedFolderPath(const QString &typed, const std::string &base);

// Opens what the drive list's choice names in list: the last entry is Desktop, the one before it
// My Documents, any other a drive.
void openDriveEntry(const TDriveComboBox &drives, TDirectoryListBox &list);
