// The progress the command line prints at a terminal: the step in the
// person's words and one percentage for the whole run, never going back.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the command line with standard error (where progress goes) on a
// pseudo-terminal and prints everything it wrote there.
const char kOnTerminal[] = R"(
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
seen = b''
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(seen)
sys.exit(os.waitstatus_to_exitcode(status))
)";

struct Shown {
    QString text;
    int percent;
};

// The progress lines as the terminal showed them, each rewritten in place.
QList<Shown> progressLines(const QString& seen)
{
    // A rewrite is a carriage return, the escape that clears the line, the text, two blanks and
    // the percentage. The text may hold no line end or escape, so a match cannot run into the next
    // rewrite. "Linking fathers: 10 of 3,000  [42%]" gives the part before the two blanks, and 42.
    static const QRegularExpression line(QStringLiteral("\r\x1b\\[K([^\r\n\x1b]*)  \\[(\\d+)%\\]"));
    QList<Shown> lines;
    for (auto m = line.globalMatch(seen); m.hasNext();) {
        const QRegularExpressionMatch one = m.next();
        lines.append({one.captured(1), one.captured(2).toInt()});
    }
    return lines;
}

}  // namespace

// The test runs the converter under a small Python script, which gives it a pseudo-terminal and
// passes back what it printed along with its exit code. The progress lines are then picked out of
// that text and checked for order, percentages and wording.
class CliProgressTest : public QObject {
    Q_OBJECT

private slots:
    void printedProgress_data();
    void printedProgress();
};

void CliProgressTest::printedProgress_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("steps");  // shown, in this order

    QTest::newRow("CSV to RSD") << QStringList{"--to", "rsd", "--yes"} << "herd.cax"
                                << QStringList{"Reading the file: ", "Checking the animals: ", "Finding the parents: ",
                                               "Linking fathers: ", "Linking mothers: ",
                                               "Finding sexes from offspring: ", "Writing animals: "};
}

void CliProgressTest::printedProgress()
{
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QFETCH(QStringList, steps);
    if (QStandardPaths::findExecutable("python3").isEmpty()) QSKIP("python3 (for a pseudo-terminal) is not installed");
    QTemporaryDir home;
    // Enough animals for a count with a thousands separator, which the last check looks for.
    const int animals = 3000;
    QByteArray csv = "Name,ID,SireId,DamId,Father,Mother\r\n";
    for (int i = 1; i <= animals; ++i) {
        // Odd numbers from 7 on get an even sire (7 gets 4); even numbers from 10 on get an odd
        // mother (10 gets Doe 1). No animal is therefore both father and mother. Sires are given
        // by ID and mothers by name, so the file asks for both ways of linking.
        const QString sire = i > 5 && i % 2 ? QString::number(i - 3) : QString();
        const QString mother = i > 9 && i % 2 == 0 ? QStringLiteral("Doe %1").arg(i - 9) : QString();
        csv += QStringLiteral("Doe %1,%1,%2,,,%3\r\n").arg(i).arg(sire, mother).toUtf8();
    }
    QFile file(home.filePath("herd.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(csv);
    // Closing flushes the records before the converter opens the file.
    file.close();

    QProcess terminal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    terminal.setProcessEnvironment(env);
    // With -c, Python puts what follows the script into sys.argv from index 1, so the script finds
    // the converter there and its arguments after it.
    terminal.start("python3", QStringList{"-c", kOnTerminal, PEDIMORA_CLI} + args + QStringList{file.fileName()});
    QVERIFY(terminal.waitForFinished(240000));
    const QString seen = QString::fromUtf8(terminal.readAllStandardOutput());
    QCOMPARE(terminal.exitCode(), 0);
    QVERIFY(QFile::exists(home.filePath(output)));

    const QList<Shown> lines = progressLines(seen);
    // Comes first so that first() and last() below have an entry to return.
    QVERIFY2(lines.size() >= steps.size(), qPrintable(seen.left(2000)));
    QVERIFY2(lines.first().percent <= 2, qPrintable(lines.first().text));
    QCOMPARE(lines.last().percent, 100);
    qsizetype step = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Shown& shown = lines.at(i);
        if (i > 0)
            QVERIFY2(shown.percent >= lines.at(i - 1).percent,
                     qPrintable(QStringLiteral("%1% (%2) after %3%").arg(shown.percent).arg(shown.text).arg(lines.at(i - 1).percent)));
        QVERIFY2(!shown.text.contains('#'), qPrintable(shown.text));
        // Moves on when the awaited step appears, so the steps must come in the listed order,
        // though other lines may stand between them and a step may fill many lines.
        if (step < steps.size() && shown.text.startsWith(steps.at(step))) ++step;
    }
    QVERIFY2(step == steps.size(), qPrintable(QStringLiteral("%1 not shown in turn").arg(steps.value(step))));
    // Counts of a thousand and more are written with separators.
    QVERIFY2(seen.contains(QStringLiteral(" of 3,000")), qPrintable(seen.left(2000)));
}

QTEST_GUILESS_MAIN(CliProgressTest)
#include "tst_cli_progress.moc"
