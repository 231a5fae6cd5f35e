#include "Help.h"

#include "paths.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace {

std::function<void(const std::string &)> &shellOpenObserver()
{
    static std::function<void(const std::string &)> observer;
    return observer;
}

} // namespace

QUrl localFileUrl(const std::string &path)
{
    // From the encoded bytes: going through QString would turn a name that is
    // not valid UTF-8 into replacement characters.
    return QUrl::fromEncoded(QByteArray::fromStdString(fileUrlFromPath(path)), QUrl::StrictMode);
}

void shellOpen(const std::string &path)
{
    if (const auto &observer = shellOpenObserver()) {
        observer(path);
        return;
    }
    QDesktopServices::openUrl(localFileUrl(path));
}

void shellOpenIfExists(const std::string &path)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        shellOpen(path);
}

void setShellOpenObserver(std::function<void(const std::string &path)> observer)
{
    shellOpenObserver() = std::move(observer);
}
