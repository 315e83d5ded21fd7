#pragma once
// The one window after a run: how it ended, the file it made with Open
// Folder, everything it found as a full sortable table (kind, row, detail),
// and Save report... (text, or CSV when the name ends in .csv).

#include "domain/finding_messages.h"

#include <QAbstractTableModel>
#include <QDialog>

class QSortFilterProxyModel;
class QTableView;

namespace pedimora {

// The findings of a run, each worded only when a view asks for it.
class FindingsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Kind, Row, Detail, ColumnCount };
    explicit FindingsModel(QList<Finding> findings, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::UserRole: what the column sorts by (the row as a number).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Finding> findings_;
    // Each detail once worded for sorting: a sort compares every row many
    // times.
    mutable QStringList sortedDetails_;
};

class ResultsWindow : public QDialog {
    Q_OBJECT
public:
    // report names the run's source and new file; filled: the new file is
    // the person's own database, which the run filled.
    ResultsWindow(const RunReport& report, bool filled, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    // Asks where to save the report (beside the new file or the source by
    // default) and saves it there; false when nothing was saved.
    bool saveReport();
    // Saves the report at path, saying why when it cannot.
    bool saveReportAs(const QString& path);

protected:
    // Scrolls rather than grow past the screen, at any scale.
    void showEvent(QShowEvent* event) override;

private:
    void openFolder();

    RunReport report_;
    QTableView* table_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
};

}  // namespace pedimora
