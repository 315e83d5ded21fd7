// The window's Check as the import's preview: each choice made there (the
// field a heading fills, a column's date order, the separator, the
// encoding, the workbook's sheet) reaches the conversion its Convert runs;
// the first records as they would be stored; Cancel ends a check.

#include "gui/csv_check_dialog.h"
#include "gui/images.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "gui/window_interaction.h"
#include "modal_answerer.h"
#include "table_dump.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>

using namespace pedimora;
using pedimora::test::ModalAnswerer;

namespace {

// A failed check in here returns from this helper and not from its caller, though the running test
// is marked as failed. Truncate drops what an earlier file of the same name held. The file is not
// opened as text, so the separators, line ends and encodings chosen by the tests reach the disk
// byte for byte.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A workbook whose first sheet with data is not the herd.
void writeTwoHerdWorkbook(const QString& path)
{
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    QVERIFY(book);
    // The order matters: Sold is added first, so Herd has to be chosen before Max and Bella can
    // turn up in the result.
    const QList<std::pair<const char*, QList<QStringList>>> sheets{
        {"Sold", {{"Name", "Sex"}, {"Ann", "f"}}},
        {"Herd", {{"Name", "Sex"}, {"Max", "m"}, {"Bella", "f"}}},
    };
    for (const auto& [name, rows] : sheets) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, name);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
    }
    // libxlsxwriter writes the file in workbook_close, which frees the book as well. Its result is
    // therefore the one that tells whether the workbook reached the disk.
    QCOMPARE(int(workbook_close(book)), int(LXW_NO_ERROR));
}

// Low byte first: N (U+004E) becomes 4E 00 and é (U+00E9) becomes E9 00. No byte-order mark is put
// in front, which is what the encoding row of the data relies on.
QByteArray utf16le(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace

// Each test writes a source file into work_, enters its path in the main window and goes through
// checkWith, which runs the act callback while the preview is open. What happens in the callback
// is checked there or copied into locals, since the dialog is closed by the time checkWith
// returns.
class GuiPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void choiceInThePreviewReachesTheConversion_data();
    void choiceInThePreviewReachesTheConversion();
    void previewShowsTheFirstRecordsAsStored();
    void cancelEndsTheCheck();
    void accessLettersAreUnique();

private:
    // Clicks Check and, once the preview is up, calls act on it; returns
    // whether the preview was shown.
    bool checkWith(const std::function<void(CsvCheckDialog*)>& act);

    // The folders last for the whole run and go with the test object. work_ is shared by the
    // tests, so each source needs a file name of its own: the converted file of one test would
    // otherwise lie in the way of another.
    QTemporaryDir home_;
    QTemporaryDir work_;
    // Created by init and deleted by cleanup, so every test and every data row starts with a fresh
    // window.
    MainWindow* main_ = nullptr;
};

void GuiPreviewTest::initTestCase()
{
    QVERIFY(home_.isValid() && work_.isValid());
    // Set before any test creates a window, so that settings are read from and written to the
    // temporary folder and not the real home of whoever runs the tests.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    addImageFolder(QStringLiteral(PEDIMORA_IMAGES));
}

void GuiPreviewTest::init()
{
    main_ = new MainWindow;
    main_->show();
    QVERIFY(QTest::qWaitForWindowActive(main_));
    // The two option buttons fix the conversion as CSV to RSD, so a test has to supply just the
    // source path before it clicks Check.
    main_->optFromCsv()->click();
    main_->optToRsd()->click();
}

void GuiPreviewTest::cleanup()
{
    delete main_;
    main_ = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    // Objects given to deleteLater are destroyed when their DeferredDelete event is delivered.
    // Sending these events here keeps the widgets of one test from living on into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The click on Check does not return while the modal preview is open, so the preview has to be
// handled from inside the click. A timer does this: it ticks in the event loop that runs during
// the click, finds the dialog and calls act. A check that ends without a preview leaves shown
// false.
bool GuiPreviewTest::checkWith(const std::function<void(CsvCheckDialog*)>& act)
{
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The cast gives null for any other modal widget, and for none at all, so such a tick does
        // nothing and the next one looks again.
        auto* dialog = qobject_cast<CsvCheckDialog*>(QApplication::activeModalWidget());
        // The timer goes on ticking until this function returns; shown keeps act to a single call.
        // It is set before act, so a check that fails inside act still counts as a preview that
        // was shown.
        if (!dialog || shown) return;
        shown = true;
        act(dialog);
        // A check that failed above leaves the preview to be closed here.
        if (dialog->isVisible()) dialog->reject();
    });
    // The timer must be running before the click, as nothing after the click is reached until the
    // check is over. It is a local, so its captured references cannot outlive this call.
    poll.start(5);
    main_->cmdCheck()->click();
    return shown;
}

void GuiPreviewTest::choiceInThePreviewReachesTheConversion_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");  // empty: the workbook of two herds
    // The combo and its choice: "separator", "encoding", "sheet", or
    // "field:HEADING" / "dates:HEADING" in the columns table.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rows");

    // Colour is a heading with a field of its own. Sent to custom field 3, it leaves the colour
    // column empty, which dumps as "Max||red"; left out, it gives "Max|".
    const QByteArray herd = "Name,Sex,Colour\r\nMax,m,red\r\nBella,f,black\r\n";
    QTest::newRow("a heading's field") << "mapped.csv" << herd << "field:Colour" << "custom field 3"
                                       << "SELECT name, colour, customfield3 FROM tree ORDER BY id"
                                       << QStringList{"Max||red", "Bella||black"};
    QTest::newRow("a column left out") << "left out.csv" << herd << "field:Colour" << "not imported"
                                       << "SELECT name, colour FROM tree ORDER BY id" << QStringList{"Max|", "Bella|"};
    // The values show one order (a day over 12); the other one is chosen.
    QTest::newRow("dates month first")
        << "mdy.csv" << QByteArray("Name,Sex,Born\r\nMax,m,13/04/2019\r\nBella,f,05/06/2020\r\n") << "dates:Born"
        << "month first" << "SELECT DOB FROM tree ORDER BY id" << QStringList{"", "2020-05-06"};
    // The mirror case: 04/13/2019 can be read month first alone. Read day first it has a month 13
    // and is stored empty, while 05/06/2020 becomes 5 June, 2020-06-05.
    QTest::newRow("dates day first")
        << "dmy.csv" << QByteArray("Name,Sex,Born\r\nMax,m,04/13/2019\r\nBella,f,05/06/2020\r\n") << "dates:Born"
        << "day first" << "SELECT DOB FROM tree ORDER BY id" << QStringList{"", "2020-06-05"};
    // The other CSV sources here use commas; with pipes the two columns come apart once the pipe
    // is the separator.
    QTest::newRow("pipe separator") << "pipes.csv" << QByteArray("Name|Sex\r\nMax|m\r\nBella|f\r\n") << "separator"
                                    << "pipe" << "SELECT name, sex FROM tree ORDER BY id"
                                    << QStringList{"Max|male", "Bella|female"};
    // UTF-16 without a byte-order mark reads as UTF-8 full of NULs.
    QTest::newRow("utf-16 without a mark") << "utf16.csv" << utf16le("Name,Sex\r\nJosé,m\r\nBella,f\r\n") << "encoding"
                                           << "utf-16le" << "SELECT name, sex FROM tree ORDER BY id"
                                           << QStringList{"José|male", "Bella|female"};
    QTest::newRow("windows-1252 that reads as utf-8")
        << "cp1252.csv" << QByteArray("Name,Sex\r\nRen\xC3\xA9,m\r\n") << "encoding" << "windows-1252"
        << "SELECT name FROM tree" << QStringList{QStringLiteral("RenÃ©")};
    // The empty byte array is the signal for the test to write the workbook in place of a text
    // file.
    QTest::newRow("another sheet") << "two herds.xlsx" << QByteArray() << "sheet" << "Herd"
                                   << "SELECT name, sex FROM tree ORDER BY id" << QStringList{"Max|male", "Bella|female"};
}

void GuiPreviewTest::choiceInThePreviewReachesTheConversion()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, box);
    QFETCH(QString, choice);
    QFETCH(QString, query);
    QFETCH(QStringList, rows);
    const QString source = work_.filePath(file);
    if (bytes.isEmpty()) writeTwoHerdWorkbook(source);
    else writeBytes(source, bytes);
    main_->txtFilePath()->setText(source);

    ModalAnswerer answerer;
    QString before;
    const bool shown = checkWith([&](CsvCheckDialog* dialog) {
        // The part of box before the colon picks the table column, 1 for the field and 2 for the
        // date order; the part after it is the heading. "dates:Born" thus asks for
        // columnBox("Born", 2).
        QComboBox* combo = box == QLatin1String("separator") ? dialog->separatorBox()
            : box == QLatin1String("encoding")               ? dialog->encodingBox()
            : box == QLatin1String("sheet")                  ? dialog->sheetBox()
                                                             : dialog->columnBox(box.section(':', 1), box.startsWith("field") ? 1 : 2);
        QVERIFY(combo);
        QVERIFY(combo->isVisibleTo(dialog));
        // setCurrentText leaves a combo that cannot be edited as it is when no entry matches, so a
        // misspelt choice is caught here and not as a puzzling difference in the stored rows.
        QVERIFY2(combo->findText(choice) >= 0, qPrintable(choice));
        before = combo->currentText();
        combo->setCurrentText(choice);
        // The preview reads the file again with the choice, and shows it.
        QTRY_VERIFY(dialog->convertButton()->isEnabled());
        // The report is replaced some time after the choice, so these comparisons keep the event
        // loop going until it shows the new value or the wait runs out. Convert is clicked after
        // that.
        if (box == QLatin1String("sheet")) QTRY_COMPARE(dialog->report().sheet, choice);
        if (box == QLatin1String("separator")) QTRY_COMPARE(separatorName(dialog->report().separator), choice);
        if (box == QLatin1String("encoding")) QTRY_COMPARE(dialog->report().encoding, choice);
        dialog->convertButton()->click();
    });
    QVERIFY(shown);
    // If the preview had already suggested the choice, the stored rows would prove nothing about
    // it.
    QVERIFY2(before != choice, qPrintable(before));
    // An unreadable date is named after the completion message.
    QVERIFY2(!answerer.texts().filter(QRegularExpression("^Operation completed")).isEmpty(),
             qPrintable(answerer.texts().join('|')));
    // The label shows the path with the platform's separators; it is turned back to forward
    // slashes before the file is opened.
    const QString made = QDir::fromNativeSeparators(main_->lblDestinationFilePath()->text());
    QCOMPARE(test::dumpRows(made, query), rows);
}

void GuiPreviewTest::previewShowsTheFirstRecordsAsStored()
{
    const QString source = work_.filePath("as stored.csv");
    writeBytes(source, "Name,Sex,Born,Sire,Dam\r\nMax,m,2019-03-04,,\r\nBella,f,someday,,\r\n"
                       "Kid,x,2021-01-02,Max,Nobody\r\n");
    main_->txtFilePath()->setText(source);
    QList<QStringList> cells;
    const bool shown = checkWith([&](CsvCheckDialog* dialog) {
        // The cells are copied as text while the dialog is open and compared after it has closed.
        // Column 0 is the row in the source, counted with the heading as row 1, so table row 1 is
        // source row 3, Bella, and column 3 is her date of birth.
        const QTableWidget* preview = dialog->previewTable();
        for (int r = 0; r < preview->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < preview->columnCount(); ++c) row << preview->item(r, c)->text();
            cells << row;
        }
        QVERIFY(preview->item(1, 3)->font().italic());  // the date that cannot be read
        QVERIFY(!preview->item(0, 3)->font().italic());
    });
    QVERIFY(shown);
    // Values that cannot be stored as given stay recognisable: "someday" is shown as written, the
    // sex "x" becomes undefined, Max is linked to his source row, and Nobody is marked as not
    // linked.
    const QList<QStringList> expected{
        {"2", "Max", "male", "2019-03-04", "", ""},
        {"3", "Bella", "female", "someday", "", ""},
        {"4", "Kid", "undefined", "2021-01-02", "Max (row 2)", "Nobody (not linked)"},
    };
    QCOMPARE(cells, expected);
}

void GuiPreviewTest::cancelEndsTheCheck()
{
    const QString source = work_.filePath("large.csv");
    QByteArray bytes = "Name,Sex,Sire\r\n";
    // Each sire is the animal at half the number, so Animal 7 has Animal 3. With 20000 rows the
    // names to look up make the check long enough to be worth cancelling.
    for (int i = 0; i < 20000; ++i) bytes += "Animal " + QByteArray::number(i) + ",m,Animal " + QByteArray::number(i / 2) + "\r\n";
    writeBytes(source, bytes);
    main_->txtFilePath()->setText(source);

    bool cancelled = false;
    // Queued before the click, this fires the first time the check lets events through. The flag
    // is set last, so a progress window that is absent leaves it false and the test fails.
    QTimer::singleShot(0, main_, [&] {
        ProgressWindow* wait = main_->interaction().openProgressWindow();
        QVERIFY(wait);
        wait->cmdCancel()->click();
        cancelled = true;
    });
    // Nothing to do in the callback: if a preview does appear, checkWith closes it and returns
    // true.
    const bool shown = checkWith([](CsvCheckDialog*) {});
    QVERIFY(cancelled);
    QVERIFY(!shown);
    // The window must be idle again after the Cancel, or the second check below could not start
    // from the same state as the first.
    QVERIFY(!main_->interaction().openProgressWindow());
    QVERIFY(!main_->interaction().running());

    // Without the Cancel the same check shows its preview.
    QVERIFY(checkWith([](CsvCheckDialog* dialog) { QCOMPARE(dialog->report().animals, qsizetype(20000)); }));
}

// Every button, tab and labelled choice of the preview has an access
// letter of its own, whatever the platform theme would call Close.
void GuiPreviewTest::accessLettersAreUnique()
{
    const QString source = work_.filePath("letters.csv");
    writeBytes(source, "Name,Sex,Born\r\nMax,m,2019-03-04\r\n");
    main_->txtFilePath()->setText(source);
    const bool shown = checkWith([&](CsvCheckDialog* dialog) {
        QStringList texts;
        // findChildren looks through the whole tree under the dialog. Hidden buttons and those
        // without text are passed over, and a label counts when it has a buddy, the widget its
        // letter moves the focus to.
        for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->text().isEmpty()) texts << b->text();
        for (const QTabBar* bar : dialog->findChildren<QTabBar*>())
            for (int t = 0; t < bar->count(); ++t) texts << bar->tabText(t);
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->buddy()) texts << label->text();
        // Two texts known to be there, so that an empty or half-filled list cannot pass the loop
        // below.
        QVERIFY(texts.contains(QStringLiteral("Con&vert")));
        QVERIFY(texts.contains(QStringLiteral("&Close")));
        QMap<QChar, QString> taken;
        for (const QString& text : texts) {
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text + " has no access letter"));
            // Letters are compared in lower case, because Alt+C is the same key for "&Close" as
            // for a "&c" elsewhere. "Con&vert" takes v.
            const QChar letter = text.at(at + 1).toLower();
            QVERIFY2(!taken.contains(letter), qPrintable(text + " repeats the letter of " + taken.value(letter)));
            taken.insert(letter, text);
        }
    });
    QVERIFY(shown);
}

// The class with Q_OBJECT is defined in this .cpp, so the code that moc makes for it is included
// at the end, after the definition.
QTEST_MAIN(GuiPreviewTest)
#include "tst_gui_preview.moc"
