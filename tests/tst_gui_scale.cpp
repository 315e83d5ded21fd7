// The windows at a scale factor of 2 on a 1280x900 screen (640x450 for the
// windows): each one lies wholly on the screen with every button in reach;
// a message too long for the room scrolls; Help opens on the screen of the
// window it is opened from.

#include "gui/about_window.h"
#include "gui/csv_check_dialog.h"
#include "gui/help_window.h"
#include "gui/images.h"
#include "gui/main_window.h"
#include "gui/results_window.h"
#include "gui/splash_window.h"
#include "gui/window_interaction.h"
#include "gui/progress_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;

namespace {

// Every visible button of window, by text, that is not wholly inside it;
// and every choice laid out in the window itself (not in a table, which
// scrolls), by name.
QStringList buttonsOutside(QWidget* window)
{
    QStringList outside;
    auto inside = [window](const QWidget* w) { return window->rect().contains(QRect(w->mapTo(window, QPoint()), w->size())); };
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->window() != window || !b->isVisibleTo(window)) continue;
        if (!inside(b)) outside << b->text();
    }
    for (QComboBox* c : window->findChildren<QComboBox*>()) {
        if (c->parentWidget() != window || !c->isVisibleTo(window)) continue;
        if (!inside(c)) outside << c->objectName();
    }
    return outside;
}

// A CSV file with many columns and rows in error: a long check report.
QString longCsv(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("wide.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    QStringList headings{QStringLiteral("Name"), QStringLiteral("Sex"), QStringLiteral("Sire"), QStringLiteral("Dam")};
    for (int i = 1; i <= 20; ++i) headings << QStringLiteral("Measure %1 of the animal at weaning").arg(i);
    file.write(headings.join(QLatin1Char(',')).toUtf8() + "\r\n");
    for (int i = 0; i < 30; ++i) file.write(QStringLiteral("Animal %1,X,Nobody %1,,1\r\n").arg(i).toUtf8());
    return path;
}

}  // namespace

class GuiScaleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everyWindowFitsTheScreen_data();
    void everyWindowFitsTheScreen();
    void disclaimerScrollsWhenItCannotFit();
    void helpOpensOnTheScreenOfItsWindow_data();
    void helpOpensOnTheScreenOfItsWindow();

private:
    QTemporaryDir home_;
};

void GuiScaleTest::initTestCase()
{
    QVERIFY(home_.isValid());
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    addImageFolder(QStringLiteral(PEDIMORA_IMAGES));
    addHelpFolder(QStringLiteral(PEDIMORA_GUIDE_FOLDER));
    // The screen as the windows see it at 200%.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 640, 450));
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
}

void GuiScaleTest::cleanup()
{
    if (HelpWindow* help = HelpWindow::openWindow()) delete help;
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void GuiScaleTest::everyWindowFitsTheScreen_data()
{
    QTest::addColumn<QString>("window");
    for (const char* w : {"disclaimer", "main", "about", "progress", "check", "preview", "results", "help"})
        QTest::newRow(w) << w;
}

void GuiScaleTest::everyWindowFitsTheScreen()
{
    QFETCH(QString, window);
    MainWindow* main = nullptr;
    if (window != QLatin1String("disclaimer")) {
        main = MainWindow::instance();
        QVERIFY(QTest::qWaitForWindowExposed(main));
    }
    std::unique_ptr<WindowInteraction> progress;
    std::unique_ptr<CsvCheckDialog> check;
    std::unique_ptr<ResultsWindow> results;
    QWidget* w = nullptr;
    if (window == QLatin1String("disclaimer")) {
        w = SplashWindow::instance();
    } else if (window == QLatin1String("main")) {
        w = main;
    } else if (window == QLatin1String("about")) {
        w = main->showAbout();
    } else if (window == QLatin1String("progress")) {
        progress = std::make_unique<WindowInteraction>(main);
        progress->progressShow();
        w = progress->openProgressWindow();
    } else if (window == QLatin1String("check")) {
        check = std::make_unique<CsvCheckDialog>(
            checkCsvFile(longCsv(home_.path()), ImportTarget::Rsd, QLocale(QLocale::English)), main);
        check->show();
        w = check.get();
    } else if (window == QLatin1String("preview")) {
        const QString path = longCsv(home_.path());
        const CheckRun run = [path](const CsvChoices& choices) {
            return checkCsvFile(path, ImportTarget::Rsd, QLocale(QLocale::English), choices);
        };
        check = std::make_unique<CsvCheckDialog>(run, run(CsvChoices()), CsvChoices(), main);
        check->show();
        w = check.get();
        QVERIFY(check->convertButton()->isVisible());
        QVERIFY(check->separatorBox()->isVisible());
    } else if (window == QLatin1String("results")) {
        // Many findings with long details, and a converter's note.
        RunReport report{longCsv(home_.path()), home_.filePath(QStringLiteral("wide.cax")),
                         QStringLiteral("Operation completed"), {}, {QString(600, QLatin1Char('x'))}};
        for (int i = 0; i < 300; ++i)
            report.findings.append(Finding{FindingKind::ParentByPart, i + 2,
                                           {QStringLiteral("Animal %1 of a long line of champions").arg(i),
                                            QStringLiteral("Nobody %1").arg(i), QStringLiteral("Nobody %1 II").arg(i)}});
        results = std::make_unique<ResultsWindow>(report, false, main);
        results->show();
        w = results.get();
    } else {
        // From a window in the lower right corner, as far off as it goes.
        main->move(QGuiApplication::primaryScreen()->availableGeometry().bottomRight() - QPoint(main->width() / 2, main->height() / 2));
        w = HelpWindow::showGuide();
    }
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect screen = w->screen()->availableGeometry();
    QVERIFY2(screen.contains(w->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(w->frameGeometry().x())
                            .arg(w->frameGeometry().y())
                            .arg(w->frameGeometry().width())
                            .arg(w->frameGeometry().height())));
    const QStringList outside = buttonsOutside(w);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(", "))));
}

void GuiScaleTest::disclaimerScrollsWhenItCannotFit()
{
    // A font as large as a desktop's at 200% may choose: the disclaimer
    // needs more lines than the window has room for.
    QFont large = QApplication::font();
    const QFont was = large;
    const auto restore = qScopeGuard([&] { QApplication::setFont(was); });
    large.setFamily(QStringLiteral("DejaVu Serif"));
    large.setLetterSpacing(QFont::PercentageSpacing, 130);
    QApplication::setFont(large);
    SplashWindow* splash = SplashWindow::instance();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    QVERIFY(splash->screen()->availableGeometry().contains(splash->frameGeometry()));
    QVERIFY(buttonsOutside(splash).isEmpty());
    auto* scroller = splash->findChild<QScrollArea*>(QStringLiteral("messageScroller"));
    QVERIFY(scroller);
    QCOMPARE(scroller->widget(), static_cast<QWidget*>(splash->lblMessage()));
    // All of the text is there to scroll to, and the buttons lie below it.
    QLabel* message = splash->lblMessage();
    QVERIFY(message->heightForWidth(message->width()) <= message->height());
    QVERIFY(message->height() > scroller->viewport()->height());
    QVERIFY(scroller->geometry().bottom() < splash->cmdStart()->y());
    // The keys still agree and decline.
    QVERIFY(splash->cmdStart()->isDefault());
}

void GuiScaleTest::helpOpensOnTheScreenOfItsWindow_data()
{
    QTest::addColumn<QPoint>("mainAt");  // the main window's frame, as a share of the free room
    QTest::newRow("top left") << QPoint(0, 0);
    QTest::newRow("bottom right") << QPoint(1, 1);
}

void GuiScaleTest::helpOpensOnTheScreenOfItsWindow()
{
    QFETCH(QPoint, mainAt);
    MainWindow* main = MainWindow::instance();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    const QRect screen = main->screen()->availableGeometry();
    main->move(screen.topLeft()
               + QPoint(mainAt.x() * (screen.width() - main->frameGeometry().width()),
                        mainAt.y() * (screen.height() - main->frameGeometry().height())));
    HelpWindow* help = HelpWindow::showGuide(QStringLiteral("contents"), nullptr);
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(help->screen(), main->screen());
    QVERIFY(screen.contains(help->frameGeometry()));
    // Over the window it was opened from.
    QVERIFY(help->frameGeometry().intersects(main->frameGeometry()));
}

int main(int argc, char** argv)
{
    // A 1280x900 screen at 200%, with window frames, before the
    // application starts.
    QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("screen.json"));
    {
        QFile json(file);
        if (!json.open(QIODevice::WriteOnly)) return 1;
        json.write(R"({"windowFrameMargins": true, "screens": [{"name": "screen", "x": 0, "y": 0,)"
                   R"( "width": 1280, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toUtf8());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    GuiScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gui_scale.moc"
