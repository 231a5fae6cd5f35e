/*
 * Gives the finished-files list a Copy action and a Save Report As action, and shows both in its
 * right-click menu. Copy puts the selected rows, read by selectedRows, on the clipboard as
 * tab-separated text. Save asks for a file and writes whatever report the callback returns at that
 * moment.
 */
#include "reportActions.h"

#include "TListView.h"
#include "messageBox.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>

#include <algorithm>

std::vector<std::vector<std::string>> selectedRows(const TListView *list)
{
    std::vector<int> rows;
    for (const QModelIndex &index : list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model need not list rows in list order; sorting turns rows 5, 2 into 2, 5.
    std::sort(rows.begin(), rows.end());
    std::vector<std::vector<std::string>> cells;
    for (const int row : rows) {
        const auto at = static_cast<std::size_t>(row);
        std::string caption = list->caption(at);
        // Captions are indented for the check box.
        caption.erase(0, caption.find_first_not_of(' '));
        std::vector<std::string> line{caption};
        for (std::size_t i = 0; i < list->cellCount(at); ++i) {
            std::string cell = list->cell(at, i);
            const std::size_t first = cell.find_first_not_of(' ');
            // A cell of only spaces becomes empty instead of keeping its spaces.
            line.push_back(first == std::string::npos ? std::string() : cell.substr(first));
        }
        cells.push_back(std::move(line));
    }
    return cells;
}

void addReportActions(TListView *list, std::function<const std::vector<ReportRow> &()> report)
{
    auto *copy = new QAction(QStringLiteral("&Copy"), list);
    copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C acts only while the list itself has focus.
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, list, [list] {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(tabSeparated(selectedRows(list))));
    });
    auto *save = new QAction(QStringLiteral("&Save Report As..."), list);
    QObject::connect(save, &QAction::triggered, list, [list, report] {
        platform::runGuarded([&] {
            const QString path = QFileDialog::getSaveFileName(list->window(), QStringLiteral("Save Report As"),
                                                              QStringLiteral("report.csv"),
                                                              QStringLiteral("CSV files (*.csv)"));
            if (!path.isEmpty())
                writeReportCsv(QFile::encodeName(path).toStdString(), report());
        });
    });
    list->addAction(copy);
    list->addAction(save);
    // Right-click then shows the two added actions as the list's menu.
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
}
