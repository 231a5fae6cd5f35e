// A window that drags a path as a file manager does: a press in it starts a drag of that path's file URL, and
// the program ends a few seconds after the drag. For the real-window tests, whose pointer xdotool moves.
//
//   qm_drag_source <path>

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

class DragSource : public QWidget
{
public:
    explicit DragSource(QUrl url) : m_url(std::move(url)) { setWindowTitle(QStringLiteral("drag source")); }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *data = new QMimeData;
        data->setUrls({m_url});
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::LinkAction);
        // The target reads the data after the drop, from this program: it stays a while, as a file manager would.
        QTimer::singleShot(std::chrono::seconds(5), [done] { QCoreApplication::exit(done == Qt::IgnoreAction ? 1 : 0); });
    }

private:
    QUrl m_url;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 2)
        return 2;
    DragSource source(QUrl::fromLocalFile(QFile::decodeName(argv[1])));
    source.resize(160, 120);
    source.show();
    return QApplication::exec();
}
