#include "seldesFolder.h"

#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "messageBox.h"

#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardPaths>

TfrmSelFolder *frmSelFolder = nullptr;

// A click opens the selected folder at once, and nothing else.
class TfrmSelFolder::TNewDLBox : public TDirectoryListBox
{
public:
    using TDirectoryListBox::TDirectoryListBox;

protected:
    void Click() override { openCurrent(); }
};

// The glyphs live in this library's resources, which a static link keeps only when referenced.
static void initSeldesFolderResources()
{
    Q_INIT_RESOURCE(dialogs);
}

namespace {

std::string specialFolderPath(QStandardPaths::StandardLocation folder)
{
    return QFile::encodeName(QStandardPaths::writableLocation(folder)).toStdString();
}

QFont fontOf(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

TfrmSelFolder::TfrmSelFolder(QWidget *parent)
    : QDialog(parent)
{
    createControls();
    connectControls();
}

TfrmSelFolder::~TfrmSelFolder() = default;

TDirectoryListBox *TfrmSelFolder::folderList() const
{
    return m_folderList;
}

void TfrmSelFolder::createControls()
{
    setWindowTitle(QStringLiteral("Select Save to Folder"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(214, 279);
    move(342, 262);
    setFont(fontOf(QStringLiteral("MS Sans Serif"), 11));

    Drive1 = new TDriveComboBox(this);
    Drive1->setGeometry(12, 10, 189, 20);
    Drive1->setFont(fontOf(QStringLiteral("Tahoma"), 12));

    // Neither button is the default: Enter presses only the focused one (keyPressEvent).
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(10, 252, 81, 20);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(122, 252, 81, 20);
    for (QPushButton *button : {Button1, btnCancel}) {
        button->setFont(fontOf(QStringLiteral("Verdana"), 11));
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    setTabOrder(Drive1, Button1);
    setTabOrder(Button1, btnCancel);
}

void TfrmSelFolder::connectControls()
{
    auto guarded = [this](void (TfrmSelFolder::*handler)()) {
        return [this, handler] { platform::runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Drive1, &TDriveComboBox::changed, this, guarded(&TfrmSelFolder::Drive1Change));
    connect(Button1, &QPushButton::clicked, this, guarded(&TfrmSelFolder::Button1Click));
    connect(btnCancel, &QPushButton::clicked, this, guarded(&TfrmSelFolder::btnCancelClick));
}

void TfrmSelFolder::FormCreate()
{
    m_folderList = new TNewDLBox(this);
    m_folderList->hide();
    setTabOrder(btnCancel, m_folderList);

    initSeldesFolderResources();
    m_desktopGlyph = loadBitmapResource("DESKTOP");
    m_myDocumentsGlyph = loadBitmapResource("MYDOCU");
    Drive1->addEntry(QStringLiteral(" My Documents"), m_myDocumentsGlyph);
    Drive1->addEntry(QStringLiteral(" Desktop"), m_desktopGlyph);
}

void TfrmSelFolder::FormShow()
{
    if (!m_folderList)
        return;
    m_folderList->setGeometry(12, 40, 188, 203);
    QFont listFont = font();
    listFont.setFamily(QStringLiteral("Verdana"));
    m_folderList->setFont(listFont);
    m_folderList->show();
    m_folderList->raise();
}

void TfrmSelFolder::Drive1Change()
{
    const int n = Drive1->count();
    const int i = Drive1->currentIndex();
    std::string path;
    if (i == n - 1)
        path = specialFolderPath(QStandardPaths::DesktopLocation);
    if (i == n - 2)
        path = specialFolderPath(QStandardPaths::DocumentsLocation);
    if (i < n - 2)
        m_folderList->setDrive(Drive1->drive());
    else
        m_folderList->setDirectory(path);
}

void TfrmSelFolder::Button1Click()
{
    DesFolder = m_folderList->directory();
    close();
}

void TfrmSelFolder::btnCancelClick()
{
    close();
}

void TfrmSelFolder::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        platform::runGuarded([this] { FormShow(); });
}

void TfrmSelFolder::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // No cancel button: Escape closes nothing.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
