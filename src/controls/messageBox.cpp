/*
 * Shows message and error boxes through one showBox path, which a test observer can take over.
 * Function-local statics hold the title override and both observers, built on first use. showBox
 * takes its caption from applicationTitle and feeds the details observer first. It then either
 * hands kind, caption and text to the box observer, or runs a modal QMessageBox. runGuarded turns
 * exceptions escaping a handler into error boxes.
 */
#include "messageBox.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>

#include <exception>
#include <optional>

namespace platform {

namespace {

// Pixel width of the spacer added under a box with details; it only widens the box and adds no
// height.
constexpr int detailsWidth = 460;

std::optional<std::string> &titleOverride()
{
    static std::optional<std::string> title;
    return title;
}

BoxObserver &boxObserver()
{
    static BoxObserver observer;
    return observer;
}

// Texts carry Windows line breaks ("\r\n"); a label shows "\n" only.
QString displayText(const std::string &text)
{
    QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

std::function<void(const std::string &)> &detailsObserver()
{
    static std::function<void(const std::string &)> observer;
    return observer;
}

void showBox(BoxKind kind, const std::string &text, const std::string &details = {},
             const std::string &informative = {})
{
    const std::string caption = applicationTitle();
    if (const auto &observer = detailsObserver())
        observer(details);
    if (const BoxObserver &observer = boxObserver()) {
        // The observer gets one text: "Saved" with informative "2 files" becomes "Saved\n\n2
        // files". No dialog is shown.
        observer(kind, caption, informative.empty() ? text : text + "\n\n" + informative);
        return;
    }
    // No parent: the dialog centres itself on the screen.
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString::fromStdString(caption), displayText(text), QMessageBox::Ok);
    // File names must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    if (!informative.empty())
        box.setInformativeText(displayText(informative));
    if (!details.empty()) {
        // The spacer spans every column of a new last row of the box's grid, so only width grows;
        // a box whose layout is not a grid keeps its own width.
        box.setDetailedText(displayText(details));
        // A list of paths and reasons wants more room than the one-line text gives the box.
        if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
            grid->addItem(new QSpacerItem(detailsWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                          0, 1, grid->columnCount());
    }
    // Blocks in a local event loop until the user presses OK.
    box.exec();
}

} // namespace

void showMessage(const std::string &text)
{
    showBox(BoxKind::Message, text);
}

void showMessage(const std::string &text, const std::string &details)
{
    showBox(BoxKind::Message, text, details);
}

void showMessage(const std::string &text, const std::string &details, const std::string &informative)
{
    showBox(BoxKind::Message, text, details, informative);
}

void showError(const std::string &text)
{
    showBox(BoxKind::Error, withFullStop(text));
}

std::string withFullStop(const std::string &text)
{
    // Bytes compare unsigned, so a text ending in a UTF-8 character (last byte 0x80 or above) also
    // gets a full stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        return text + '.';
    return text;
}

void setApplicationTitle(const std::string &title)
{
    titleOverride() = title;
}

std::string applicationTitle()
{
    // A title once set wins over the display name, even an empty one.
    if (titleOverride())
        return *titleOverride();
    // Without an application object there is no display name to read, so the caption is empty.
    if (!QCoreApplication::instance())
        return {};
    return QGuiApplication::applicationDisplayName().toStdString();
}

void setBoxObserver(BoxObserver observer)
{
    boxObserver() = std::move(observer);
}

void setDetailsObserver(std::function<void(const std::string &details)> observer)
{
    detailsObserver() = std::move(observer);
}

void runGuarded(const std::function<void()> &handler)
{
    // Nothing may escape into the event loop: Qt does not unwind through it.
    try {
        handler();
    } catch (const std::exception &e) {
        showError(e.what());
    } catch (...) {
        // Anything that is not a std::exception gets this fixed text, which withFullStop ends with
        // a full stop.
        showError("Unknown error");
    }
}

} // namespace platform
