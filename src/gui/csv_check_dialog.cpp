/*
 * Builds the dialog that shows a check report in three tables and, when it was given a run_
 * function, lets the person change how the file is read. Both constructors build the widgets first
 * and then call showReport, which refills them from report_. A change in a combo is written into
 * choices_ and leads to recheck, which calls run_ later from the event loop, replaces report_ and
 * goes through showReport again. filling_ is set while the widgets are refilled, so that changes
 * made by the code are not taken for the person's. Convert merely accepts the dialog; choices_
 * then holds what was chosen.
 */
#include "gui/csv_check_dialog.h"

#include "domain/check_words.h"
#include "domain/finding_messages.h"
#include "domain/messages.h"
#include "gui/window_parts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pedimora {

namespace {

// Puts the examples on separate lines of one cell; fitTable then makes the row high enough for
// them.
QString examplesText(const QList<Finding>& findings)
{
    return findingExamples(findings).join(QLatin1Char('\n'));
}

// Starts with no rows and as many columns as headings. The preview table passes none and gets its
// columns in fillPreview, where their number depends on the records.
QTableWidget* newTable(const QString& name, const QStringList& headings, QWidget* parent)
{
    auto* table = new QTableWidget(0, int(headings.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headings);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(true);
    return table;
}

// A cell left out of cells has no item at all, and item() would return null for it. Callers that
// set a text later must pass an empty string to hold the place, as fillColumns does for the dates
// column.
void addRow(QTableWidget* table, const QStringList& cells)
{
    const int row = table->rowCount();
    table->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) table->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

// Columns come before rows because the height of a wrapped text depends on the width it is given.
void fitTable(QTableWidget* table)
{
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
}

// The date orders offered, by int(DateOrder).
const QList<std::pair<DateOrder, QString>>& dateOrderChoices()
{
    // Shown in this order in the combos and also looked up by position in fillColumns, so the
    // order of the entries is part of the meaning.
    static const QList<std::pair<DateOrder, QString>> choices{
        {DateOrder::DayMonthYear, QStringLiteral("day first")},
        {DateOrder::MonthDayYear, QStringLiteral("month first")},
        {DateOrder::YearMonthDay, QStringLiteral("year first")},
    };
    return choices;
}

// A stored record's cell: the value, and whether it is one the import
// cannot carry as the file has it (shown in italics).
QTableWidgetItem* recordItem(const QString& text, bool amiss, const QString& why = QString())
{
    // The item has no owner until the caller hands it to a table with setItem.
    auto* item = new QTableWidgetItem(text);
    if (amiss) {
        QFont font = item->font();
        font.setItalic(true);
        item->setFont(font);
        item->setToolTip(why);
    }
    return item;
}

// A linkedRow above 0 is the parent's row in the file: "Bella" with 12 gives "Bella (row 12)",
// with 0 "Bella (not linked)". Without a name the cell stays empty, whatever the row.
QString parentText(const QString& name, qsizetype linkedRow)
{
    if (name.isEmpty()) return {};
    return linkedRow > 0 ? QStringLiteral("%1 (row %2)").arg(name).arg(linkedRow)
                         : QStringLiteral("%1 (not linked)").arg(name);
}

}  // namespace

// run_ stays empty here, and the fill functions take that as the sign to show plain text instead
// of combos.
CsvCheckDialog::CsvCheckDialog(const CsvCheckReport& report, QWidget* parent) : QDialog(parent), report_(report)
{
    build(false);
    showReport();
}

// The report is shown as given, without a first call of run, so it must already belong to choices.
CsvCheckDialog::CsvCheckDialog(CheckRun run, const CsvCheckReport& report, const CsvChoices& choices, QWidget* parent)
    : QDialog(parent), run_(std::move(run)), report_(report), choices_(choices)
{
    build(true);
    showReport();
}

// Makes every widget once; must come before showReport, which uses them without testing for null,
// except convert_.
void CsvCheckDialog::build(bool withChoices)
{
    setObjectName(QStringLiteral("CsvCheckDialog"));
    setWindowTitle(QStringLiteral("Check before converting"));
    auto* layout = new QVBoxLayout(this);

    auto* source = new QHBoxLayout;
    auto addChoice = [&](const QString& label, const QString& name) {
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        auto* text = new QLabel(label, this);
        // The buddy also ties the label to its combo for fillSourceChoices, which shows or hides
        // the two together.
        text->setBuddy(box);
        source->addWidget(text);
        source->addWidget(box);
        box->setVisible(withChoices);
        text->setVisible(withChoices);
        // box is compared with the members when the signal arrives, not now: separator_, encoding_
        // and sheet_ are assigned after this lambda has returned.
        connect(box, &QComboBox::currentTextChanged, this, [this, box](const QString& chosen) {
            // Refilling a combo emits this signal too. Without the test a refill would ask for a
            // new check, whose report would refill the combos again.
            if (filling_) return;
            if (box == separator_) choices_.separator = separatorNamed(chosen);
            else if (box == encoding_) choices_.encoding = chosen;
            else choices_.sheet = chosen;
            recheck();
        });
        return box;
    };
    separator_ = addChoice(QStringLiteral("&Separator:"), QStringLiteral("cboSeparator"));
    encoding_ = addChoice(QStringLiteral("&Encoding:"), QStringLiteral("cboEncoding"));
    sheet_ = addChoice(QStringLiteral("S&heet:"), QStringLiteral("cboSheet"));
    source->addStretch(1);
    layout->addLayout(source);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabsCheck"));
    columns_ = newTable(QStringLiteral("tblColumns"),
                        {QStringLiteral("Heading"), QStringLiteral("Fills"), QStringLiteral("Dates read")}, this);
    preview_ = newTable(QStringLiteral("tblPreview"), {}, this);
    table_ = newTable(QStringLiteral("tblCheck"),
                      {QStringLiteral("What"), QStringLiteral("Found"), QStringLiteral("Examples")}, this);
    tabs_->addTab(columns_, QStringLiteral("C&olumns"));
    tabs_->addTab(preview_, QStringLiteral("&First rows"));
    tabs_->addTab(table_, QStringLiteral("F&indings"));
    // The report alone opens on what it found.
    if (!withChoices) tabs_->setCurrentWidget(table_);
    layout->addWidget(tabs_, 1);

    conclusion_ = new QLabel(this);
    conclusion_->setObjectName(QStringLiteral("lblConclusion"));
    conclusion_->setWordWrap(true);
    layout->addWidget(conclusion_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Worded here, not by the platform theme: some themes give Close the
    // letter C, which the main window's Convert does not use either.
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Close"));
    // In a plain report convert_ stays null, which showReport tests for.
    if (withChoices) {
        convert_ = buttons->addButton(QStringLiteral("Con&vert"), QDialogButtonBox::AcceptRole);
        convert_->setObjectName(QStringLiteral("cmdConvertChecked"));
        convert_->setToolTip(QStringLiteral("Converts the file with the choices made here"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    }
    // Close has the reject role, so the dialog's result tells it apart from Convert.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 520);
}

// Can be called again for each new report: the fill functions clear what they show before they
// fill it.
void CsvCheckDialog::showReport()
{
    filling_ = true;
    fillSourceChoices();
    fillColumns();
    fillPreview();
    fillFindings();
    filling_ = false;
    conclusion_->setText(report_.refusal.isEmpty() ? csvCheckConclusion(report_)
                                                   : checkRefusalHeading() + QLatin1Char(' ') + report_.refusal);
    // A missing file is said once, in the table.
    conclusion_->setVisible(!report_.missing);
    // A refusal only blocks Convert for the present choices; a later check without one enables it
    // again.
    if (convert_) convert_->setEnabled(report_.refusal.isEmpty());
}

void CsvCheckDialog::fillSourceChoices()
{
    auto fill = [](QComboBox* box, const QStringList& items, const QString& current) {
        box->clear();
        box->addItems(items);
        // A combo that is not editable ignores setCurrentText for a text it does not list, so a
        // value outside the standard names is added first. Otherwise the box would show another
        // value than the one the file was read with.
        if (!current.isEmpty() && !items.contains(current)) box->addItem(current);
        box->setCurrentText(current);
    };
    fill(separator_, separatorNames(), separatorName(report_.separator));
    fill(encoding_, csvEncodingNames(), report_.encoding);
    fill(sheet_, report_.sheets, report_.sheet);
    // Without run_ the boxes keep the hidden state that build gave them.
    if (!run_) return;
    // A workbook has a sheet to choose and no separator or encoding, a text file the reverse. This
    // is set anew for each report.
    for (QComboBox* box : {separator_, encoding_}) box->setVisible(!report_.workbook);
    sheet_->setVisible(report_.workbook);
    // isVisibleTo asks whether the box would show once the dialog does. isVisible would be false
    // for all of them on the first fill, before the dialog is on screen, and hide every label.
    // Labels without a buddy, such as the conclusion, are left alone.
    for (QLabel* label : findChildren<QLabel*>())
        if (QWidget* buddy = label->buddy()) label->setVisible(buddy->isVisibleTo(this));
}

void CsvCheckDialog::fillColumns()
{
    // Removing the rows also deletes the combos placed in them, among them the one the person has
    // just used; recheck is queued for that reason.
    columns_->setRowCount(0);
    QStringList fieldNames{QStringLiteral("not imported")};
    for (int f = 0; f < kImportFieldCount; ++f) fieldNames << importFieldName(ImportField(f));
    for (const CsvCheckReport::Column& c : report_.columns) {
        const QString fills = c.field.isEmpty() ? QStringLiteral("not imported") : c.field;
        addRow(columns_, {c.heading, fills, QString()});
        const int row = columns_->rowCount() - 1;
        // Date orders are matched to columns by the heading's text; a column without an entry
        // keeps its third cell empty and gets no order combo.
        for (const DateOrderUsed& used : report_.findings.dateOrders) {
            if (used.heading != c.heading) continue;
            // The position is the order's number less one: 2 gives entry 1, "month first". An
            // order numbered 0 would give -1 and is raised to entry 0.
            const QString order = dateOrderChoices().at(qMax(0, int(used.order) - 1)).second;
            // This text is what a plain report shows; with run_ the combo is laid over it.
            columns_->item(row, 2)->setText(order + (used.chosen ? QStringLiteral(" (as chosen)") : QString()));
            if (!run_) continue;
            auto* box = new QComboBox(columns_);
            // The order's own number goes along as item data, so the handler does not depend on
            // the entry's position.
            for (const auto& [value, words] : dateOrderChoices()) box->addItem(words, int(value));
            box->setCurrentText(order);
            connect(box, &QComboBox::currentIndexChanged, this, [this, heading = c.heading, box](int index) {
                if (!filling_) chooseDateOrder(heading, box->itemData(index).toInt());
            });
            columns_->setCellWidget(row, 2, box);
        }
        if (!run_) continue;
        auto* box = new QComboBox(columns_);
        box->addItems(fieldNames);
        // A column that fills two fields (an id that names the animals) is
        // shown as it is until the person chooses one.
        if (!fieldNames.contains(fills)) box->addItem(fills);
        box->setCurrentText(fills);
        // heading is captured as a copy, since c refers into report_, which the next check
        // replaces.
        connect(box, &QComboBox::currentTextChanged, this, [this, heading = c.heading](const QString& field) {
            if (!filling_) chooseField(heading, field);
        });
        columns_->setCellWidget(row, 1, box);
    }
    fitTable(columns_);
}

void CsvCheckDialog::fillPreview()
{
    // The column for the date bought appears only if one of these first records has a text there,
    // so the table has six or seven columns.
    const bool bought = std::any_of(report_.firstRecords.cbegin(), report_.firstRecords.cend(),
                                    [](const StoredRecord& r) { return !r.dateBought.isEmpty(); });
    QStringList headings{QStringLiteral("Row"), QStringLiteral("Name"), QStringLiteral("Sex"),
                         QStringLiteral("Date of birth")};
    if (bought) headings << QStringLiteral("Date bought");
    headings << QStringLiteral("Father") << QStringLiteral("Mother");
    preview_->clear();
    preview_->setRowCount(0);
    preview_->setColumnCount(int(headings.size()));
    preview_->setHorizontalHeaderLabels(headings);
    const QString unreadable = QStringLiteral("Cannot be read as a date: stored empty");
    const QString unlinked = QStringLiteral("No animal of the file has this name: kept as a name");
    for (const StoredRecord& r : report_.firstRecords) {
        const int row = preview_->rowCount();
        preview_->insertRow(row);
        // Counting c up keeps the cells under their headings whether or not the date bought is
        // among them.
        int c = 0;
        preview_->setItem(row, c++, new QTableWidgetItem(QString::number(r.fileRow)));
        preview_->setItem(row, c++, new QTableWidgetItem(r.name));
        // "undefined" is set in italics like the other doubtful values, but without a tooltip.
        preview_->setItem(row, c++, recordItem(r.sex, r.sex == QLatin1String("undefined")));
        preview_->setItem(row, c++, recordItem(r.dateOfBirth, r.dateOfBirthUnreadable, unreadable));
        if (bought) preview_->setItem(row, c++, recordItem(r.dateBought, r.dateBoughtUnreadable, unreadable));
        // Italic only for a parent that is named but has row 0; an empty name is no failed link.
        preview_->setItem(row, c++, recordItem(parentText(r.father, r.fatherRow), r.fatherRow == 0 && !r.father.isEmpty(), unlinked));
        preview_->setItem(row, c++, recordItem(parentText(r.mother, r.motherRow), r.motherRow == 0 && !r.mother.isEmpty(), unlinked));
    }
    fitTable(preview_);
}

// Adds the rows from the source of the data through the headings to the counts, and stops early
// when the file was refused.
void CsvCheckDialog::fillFindings()
{
    const CsvCheckReport& report = report_;
    table_->setRowCount(0);
    auto add = [this](const QString& what, const QString& found, const QString& examples = QString()) {
        addRow(table_, {what, found, examples});
    };
    // A missing file is only that; a workbook is named by its sheet, a CSV
    // file by its separator.
    if (report.missing) add(QStringLiteral("File"), report.refusal);
    else if (report.workbook) add(checkSheetLabel(), checkSheetText(report.sheet));
    else add(checkSeparatorLabel(), separatorName(report.separator));
    // A refused file gets its source and the reason, and no counts. For a missing file the reason
    // already stands in the first row.
    if (!report.refusal.isEmpty()) {
        if (!report.missing) add(checkRefusalLabel(), report.refusal);
        fitTable(table_);
        return;
    }
    for (const CsvCheckReport::Column& c : report.columns)
        add(QStringLiteral("Heading \"%1\"").arg(c.heading), checkFieldsText(c.field));
    if (report.namedById) add(checkNamesLabel(), checkNamedByIdText());
    // The number is that of all findings in the list, while the examples are whatever
    // findingExamples gives for them.
    auto counted = [&](CheckCount what, const QList<Finding>& found) {
        add(checkCountLabel(what), QString::number(found.size()), examplesText(found));
    };
    add(checkCountLabel(CheckCount::Animals), QString::number(report.animals));
    if (!report.workbook)
        add(QStringLiteral("Records left out (another number of fields than the headings)"),
            QString::number(report.findings.misfits.size()), examplesText(report.findings.misfits));
    counted(CheckCount::DobUnreadable, report.findings.unreadableDates);
    if (report.sexColumn)
        add(checkSexesLabel(), checkSexesText(report.males, report.females, report.unknownSexes.count),
            tallyLines(report.unknownSexes).join(QLatin1Char('\n')));
    else
        add(checkSexesLabel(), checkNoSexColumnText());
    counted(CheckCount::Unnamed, report.findings.unnamed);
    add(checkCountLabel(CheckCount::LinkedExactly), QString::number(report.findings.linkedExactly));
    counted(CheckCount::BySubstring, report.findings.bySubstring);
    counted(CheckCount::Unmatched, report.findings.unmatched);
    fitTable(table_);
}

// Takes the first row with this heading. The result is also null where the row has no combo in
// that column: in a plain report, or in column 2 for a heading without dates.
QComboBox* CsvCheckDialog::columnBox(const QString& heading, int column) const
{
    for (int row = 0; row < columns_->rowCount(); ++row)
        if (columns_->item(row, 0)->text() == heading) return qobject_cast<QComboBox*>(columns_->cellWidget(row, column));
    return nullptr;
}

void CsvCheckDialog::chooseField(const QString& heading, const QString& field)
{
    bool notImported = false;
    // A text that is neither a field's name nor the words for "not imported" changes nothing and
    // starts no check. The extra entry of a column that fills two fields can be such a text.
    if (!importFieldNamed(field, &notImported) && !notImported) return;
    // Choices are appended, not replaced: choosing twice for one heading leaves two entries, the
    // later one last.
    choices_.fieldOfHeading.append({heading, field});
    recheck();
}

void CsvCheckDialog::chooseDateOrder(const QString& heading, int order)
{
    // order must be the number of a DateOrder, as the combo's item data holds it, not a position
    // in the list.
    choices_.dateOrderOfHeading.append({heading, DateOrder(order)});
    recheck();
}

// Needs run_ to be set, as calling an empty std::function throws. Returns at once; the check
// itself runs when control is back in the event loop. With this as the context, the queued call is
// dropped if the dialog is destroyed first.
void CsvCheckDialog::recheck()
{
    // After the combo that changed has finished its signal: the tables
    // are filled anew, and it with them.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Closed meanwhile (Convert may be running): nothing to show.
            if (!isVisible()) return;
            // choices_ is read at this moment, so a change made while the call was queued is
            // already included.
            report_ = run_(choices_);
            showReport();
        },
        Qt::QueuedConnection);
}

void CsvCheckDialog::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, as when a minimized window is restored; the
    // dialog then stays where the person had put it.
    if (!event->spontaneous()) keepOnScreen(this, parentWidget());
    QDialog::showEvent(event);
}

}  // namespace pedimora
