#pragma once
// The check before a CSV import, as a table the person reads before
// pressing Convert: what each heading fills and what a conversion would
// leave out or link by a guess.

#include "convert/csv_check.h"

#include <QDialog>

class QTableWidget;

namespace pedimora {

class CsvCheckDialog : public QDialog {
    Q_OBJECT
public:
    explicit CsvCheckDialog(const CsvCheckReport& report, QWidget* parent = nullptr);
    QTableWidget* table() const { return table_; }

protected:
    // The table scrolls: the window never grows past its screen, so Close
    // stays in reach at any scale.
    void showEvent(QShowEvent* event) override;

private:
    QTableWidget* table_ = nullptr;
};

}  // namespace pedimora
