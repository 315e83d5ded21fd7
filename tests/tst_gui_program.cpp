// The window program's answers that need no window: they come without a
// display, as from a terminal over ssh or a package check.

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// Starts the built program as a process of its own for each row and looks at its exit code and the
// start of its output.
class GuiProgramTest : public QObject {
    Q_OBJECT

private slots:
    void informationWithoutDisplay_data();
    void informationWithoutDisplay();
};

void GuiProgramTest::informationWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");  // a line the output starts with

    QTest::newRow("--help") << QStringList{"--help"} << "Usage: pedimora-converter [FILE]";
    QTest::newRow("-h") << QStringList{"-h"} << "Usage: pedimora-converter [FILE]";
    // The option counts after a file name too; herd.csv is not created here.
    QTest::newRow("--help after a file") << QStringList{"herd.csv", "--help"} << "Usage: pedimora-converter [FILE]";
    QTest::newRow("--version") << QStringList{"--version"} << "pedimora-converter 3.01.01";
    QTest::newRow("-v") << QStringList{"-v"} << "pedimora-converter 3.01.01";
}

void GuiProgramTest::informationWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the program is given neither a display nor a Qt platform to use in
    // its place.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(PEDIMORA_WINDOW_PROGRAM), arguments);
    // False after 30 seconds, and also when the program could not be started.
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
             qPrintable(out + QString::fromUtf8(p.readAllStandardError())));
    QVERIFY2(out.startsWith(expected), qPrintable(out));
}

// The test itself runs on a QCoreApplication, so it needs no display either.
QTEST_GUILESS_MAIN(GuiProgramTest)
#include "tst_gui_program.moc"
