#include "gui/csv_check_dialog.h"

#include "domain/finding_messages.h"
#include "domain/messages.h"
#include "gui/window_parts.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pedimora {

namespace {

QString examplesText(const QList<Finding>& findings)
{
    return findingExamples(findings).join(QLatin1Char('\n'));
}

}  // namespace

CsvCheckDialog::CsvCheckDialog(const CsvCheckReport& report, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CsvCheckDialog"));
    setWindowTitle(QStringLiteral("Check before converting"));
    auto* layout = new QVBoxLayout(this);

    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("tblCheck"));
    table_->setHorizontalHeaderLabels({QStringLiteral("What"), QStringLiteral("Found"), QStringLiteral("Examples")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(true);
    auto add = [this](const QString& what, const QString& found, const QString& examples = QString()) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        table_->setItem(row, 0, new QTableWidgetItem(what));
        table_->setItem(row, 1, new QTableWidgetItem(found));
        table_->setItem(row, 2, new QTableWidgetItem(examples));
    };
    // A missing file is only that; a workbook is named by its sheet, a CSV
    // file by its separator.
    if (report.missing) add(QStringLiteral("File"), report.refusal);
    else if (report.workbook) add(QStringLiteral("Sheet"), report.sheet.isEmpty() ? QStringLiteral("none read") : report.sheet);
    else add(QStringLiteral("Separator"), separatorName(report.separator));
    if (!report.refusal.isEmpty()) {
        if (!report.missing) add(QStringLiteral("The file cannot be converted"), report.refusal);
    } else {
        for (const CsvCheckReport::Column& c : report.columns)
            add(QStringLiteral("Heading \"%1\"").arg(c.heading),
                c.field.isEmpty() ? QStringLiteral("not imported") : c.field);
        if (report.namedById)
            add(QStringLiteral("Names"), QStringLiteral("none in the file; each animal is named by its id"));
        add(QStringLiteral("Animals"), QString::number(report.animals));
        if (!report.workbook)
            add(QStringLiteral("Records left out (another number of fields than the headings)"),
                QString::number(report.findings.misfits.size()), examplesText(report.findings.misfits));
        add(QStringLiteral("Dates of birth that cannot be read"), QString::number(report.findings.unreadableDates.size()),
            examplesText(report.findings.unreadableDates));
        if (report.sexColumn)
            add(QStringLiteral("Sexes"),
                QStringLiteral("%1 male, %2 female, %3 not recognised")
                    .arg(report.males)
                    .arg(report.females)
                    .arg(report.unknownSexes.count),
                tallyLines(report.unknownSexes).join(QLatin1Char('\n')));
        else
            add(QStringLiteral("Sexes"), QStringLiteral("no sex column (the import offers to infer them from parents)"));
        add(QStringLiteral("Records without a name"), QString::number(report.findings.unnamed.size()),
            examplesText(report.findings.unnamed));
        add(QStringLiteral("Parents linked exactly"), QString::number(report.findings.linkedExactly));
        add(QStringLiteral("Parents linked by a part of a name"), QString::number(report.findings.bySubstring.size()),
            examplesText(report.findings.bySubstring));
        add(QStringLiteral("Parents not linked"), QString::number(report.findings.unmatched.size()),
            examplesText(report.findings.unmatched));
    }
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);

    auto* conclusion = new QLabel(csvCheckConclusion(report), this);
    conclusion->setObjectName(QStringLiteral("lblConclusion"));
    conclusion->setWordWrap(true);
    conclusion->setVisible(!report.missing);
    layout->addWidget(conclusion);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 480);
}

void CsvCheckDialog::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) keepOnScreen(this, parentWidget());
    QDialog::showEvent(event);
}

}  // namespace pedimora
