/*
 * Shows what a finished run did and lets the person keep the report. The window copies the run's
 * report, words its status and count, and feeds its findings through a table model and a sorting
 * proxy into the view. The model answers with one value for showing and another for sorting, so
 * the proxy can order rows without changing the findings themselves. The buttons work later from
 * the copied report: one opens the folder of the new file, the other asks for a path and writes
 * the report there.
 */
#include "gui/results_window.h"

#include "gui/window_interaction.h"
#include "gui/window_parts.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace pedimora {

FindingsModel::FindingsModel(QList<Finding> findings, QObject* parent)
    : QAbstractTableModel(parent), findings_(std::move(findings))
{
}

// A valid parent means a cell is being asked for children; a flat table has none, so the answer is
// 0.
int FindingsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(findings_.size()); }

int FindingsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Display and tool tip get the same words, the user role gets the value the proxy compares, and
// other roles get an empty value that leaves the view at its defaults.
QVariant FindingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= findings_.size()) return {};
    const Finding& f = findings_.at(index.row());
    if (role == Qt::UserRole) {
        switch (index.column()) {
        case Kind: return findingKindName(f.kind);
        case Row: return f.row;
        default:
            // The first request words all the details in one go. Entries are matched to findings
            // by position, which holds because findings_ does not change after construction; code
            // that changed it would have to clear this list too.
            if (sortedDetails_.isEmpty())
                for (const Finding& each : findings_) sortedDetails_ << findingLine(each);
            return sortedDetails_.at(index.row());
        }
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case Kind: return findingKindName(f.kind);
    // A row of 0 or less shows as an empty cell, while sorting still uses its number.
    case Row: return f.row > 0 ? QVariant(f.row) : QVariant(QString());
    default: return findingLine(f);
    }
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Kind: return QStringLiteral("Kind");
    case Row: return QStringLiteral("Row");
    default: return QStringLiteral("Detail");
    }
}

namespace {

// "Operation completed", then the file the run made or filled.
QString statusText(const RunReport& report, bool filled)
{
    // replace() works in place, so it is given a copy and the report keeps its own line ends.
    QString text = QString(report.status).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (report.newFile.isEmpty()) return text;
    return text + QStringLiteral("\n\n") + (filled ? QStringLiteral("The records are in:\n") : QStringLiteral("The new file is:\n"))
        + QDir::toNativeSeparators(QFileInfo(report.newFile).absoluteFilePath());
}

QString foundText(qsizetype count)
{
    return count == 0 ? QStringLiteral("Nothing was left out or changed.")
                      : QStringLiteral("Found: %1 (click a heading to sort)").arg(count);
}

}  // namespace

ResultsWindow::ResultsWindow(const RunReport& report, bool filled, QWidget* parent) : QDialog(parent), report_(report)
{
    setObjectName(QStringLiteral("resultsWindow"));
    setWindowTitle(QStringLiteral("Conversion results"));
    auto* layout = new QVBoxLayout(this);

    auto* status = new QLabel(statusText(report, filled), this);
    status->setObjectName(QStringLiteral("resultStatus"));
    // Plain text keeps a path or status containing < or & from being read as markup.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status);

    auto* found = new QLabel(foundText(report.findings.size()), this);
    found->setObjectName(QStringLiteral("resultCount"));
    layout->addWidget(found);

    auto* model = new FindingsModel(report.findings, this);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model);
    // Sorting on displayed text would put row 10 before row 9; the user role hands over numbers.
    sorted_->setSortRole(Qt::UserRole);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("tblFindings"));
    table_->setModel(sorted_);
    // Turning sorting on sorts at once by the header's current section, so the reset to column -1
    // has to come after it.
    table_->setSortingEnabled(true);
    table_->sortByColumn(-1, Qt::AscendingOrder);  // as found until a heading is clicked
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A long detail stays on one line and may be cut short; its tool tip carries the whole text.
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // Sections exist once the model is set, so these two calls must stay below setModel.
    table_->horizontalHeader()->setSectionResizeMode(FindingsModel::Kind, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(FindingsModel::Row, QHeaderView::ResizeToContents);
    table_->setVisible(!report.findings.isEmpty());
    layout->addWidget(table_, 1);

    if (!report.notes.isEmpty()) {
        auto* notes = new QPlainTextEdit(report.notes.join(QStringLiteral("\n\n")).replace(QLatin1String("\r\n"), QLatin1String("\n")), this);
        notes->setObjectName(QStringLiteral("txtNotes"));
        notes->setReadOnly(true);
        layout->addWidget(notes, 1);
    }
    // With nothing to list, the texts stay together above the buttons.
    if (report.findings.isEmpty() && report.notes.isEmpty()) layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Its access letter as in every window, whatever the platform theme says.
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Close"));
    // openFolder takes its folder from newFile, so the button is offered just when there is one.
    if (!report.newFile.isEmpty()) {
        QPushButton* open = buttons->addButton(QStringLiteral("&Open Folder"), QDialogButtonBox::ActionRole);
        connect(open, &QPushButton::clicked, this, &ResultsWindow::openFolder);
    }
    QPushButton* save = buttons->addButton(QStringLiteral("&Save report..."), QDialogButtonBox::ActionRole);
    connect(save, &QPushButton::clicked, this, [this] { saveReport(); });
    // Close has the reject role, so pressing it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    layout->addWidget(buttons);
    resize(report.findings.isEmpty() && report.notes.isEmpty() ? QSize(560, 200) : QSize(820, 520));
}

void ResultsWindow::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // skipping them leaves the window where the person put it.
    if (!event->spontaneous()) keepOnScreen(this, parentWidget());
    QDialog::showEvent(event);
}

void ResultsWindow::openFolder()
{
    const QString folder = QFileInfo(report_.newFile).absolutePath();
    // Without a file manager (or a desktop that names one) nothing would
    // happen at all.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        showMessage(this, Notice{QStringLiteral("The folder could not be opened: no program to show folders was found "
                                                "on this computer.\nThe file is in:\n")
                                     + QDir::toNativeSeparators(folder),
                                 windowTitle(), NoticeKind::Information, QString()});
}

bool ResultsWindow::saveReport()
{
    // The suggestion drops the last extension: a new file herd.csv gives "herd report.txt" in the
    // same folder. A run that made no file uses the source's name and folder instead.
    const QString beside = report_.newFile.isEmpty() ? report_.source : report_.newFile;
    const QFileInfo near(beside);
    const QString suggested = near.absoluteDir().filePath(near.completeBaseName() + QStringLiteral(" report.txt"));
    const QString text = QStringLiteral("Text (*.txt)"), csv = QStringLiteral("CSV (*.csv)");
    QFileDialog dialog(this, QStringLiteral("Save report"), suggested, text + QStringLiteral(";;") + csv);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // "list" with the CSV filter chosen becomes list.csv, while "list.dat" keeps its name whatever
    // the filter.
    QString path = dialog.selectedFiles().constFirst();
    // A name without a type of its own takes the type chosen in the list.
    if (QFileInfo(path).suffix().isEmpty())
        path += dialog.selectedNameFilter() == csv ? QStringLiteral(".csv") : QStringLiteral(".txt");
    return saveReportAs(path);
}

bool ResultsWindow::saveReportAs(const QString& path)
{
    const StoreError error = saveRunReport(path, report_);
    if (error.code == StoreError::Code::None) return true;
    // The window stays open after the message, so the person can try another place.
    showMessage(this, Notice{reportNotSavedText(error), windowTitle(), NoticeKind::Failure, QString()});
    return false;
}

}  // namespace pedimora
