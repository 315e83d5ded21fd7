#pragma once
// The check before a CSV import, as the import's preview: the separator and
// encoding it read the file in (or the workbook's sheet), what each heading
// fills and each date column's order, all changeable; the first records as
// they would be stored; and what a conversion would leave out or link by a
// guess. Changing a choice checks the file again with it; Convert hands
// the choices to the conversion.

#include "convert/csv_check.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace pedimora {

// Checks the file with the choices given (showing the window's progress,
// with its Cancel).
using CheckRun = std::function<CsvCheckReport(const CsvChoices&)>;

class CsvCheckDialog : public QDialog {
    Q_OBJECT
public:
    // A report to read, without choices to change.
    explicit CsvCheckDialog(const CsvCheckReport& report, QWidget* parent = nullptr);
    // The preview: report is what run gave for choices; each change runs it
    // again.
    CsvCheckDialog(CheckRun run, const CsvCheckReport& report, const CsvChoices& choices, QWidget* parent = nullptr);

    // The findings.
    QTableWidget* table() const { return table_; }
    // Heading, the field it fills, and a date column's order.
    QTableWidget* columnsTable() const { return columns_; }
    // The first records as they would be stored.
    QTableWidget* previewTable() const { return preview_; }
    QComboBox* separatorBox() const { return separator_; }
    QComboBox* encodingBox() const { return encoding_; }
    QComboBox* sheetBox() const { return sheet_; }
    QPushButton* convertButton() const { return convert_; }
    // The choices as the person left them: what Convert converts with.
    const CsvChoices& choices() const { return choices_; }
    const CsvCheckReport& report() const { return report_; }

    // The combo of the columns table's row whose heading is heading, in
    // column 1 (its field) or 2 (its date order); null when there is none.
    QComboBox* columnBox(const QString& heading, int column) const;

protected:
    // The tables scroll: the window never grows past its screen, so its
    // buttons stay in reach at any scale.
    void showEvent(QShowEvent* event) override;

private:
    void build(bool withChoices);
    void showReport();
    void fillFindings();
    void fillColumns();
    void fillPreview();
    void fillSourceChoices();
    // Checks the file again with choices_ (after a change).
    void recheck();
    void chooseField(const QString& heading, const QString& field);
    void chooseDateOrder(const QString& heading, int order);

    CheckRun run_;
    CsvCheckReport report_;
    CsvChoices choices_;
    bool filling_ = false;
    QComboBox* separator_ = nullptr;
    QComboBox* encoding_ = nullptr;
    QComboBox* sheet_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* columns_ = nullptr;
    QTableWidget* preview_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* conclusion_ = nullptr;
    QPushButton* convert_ = nullptr;
};

}  // namespace pedimora
