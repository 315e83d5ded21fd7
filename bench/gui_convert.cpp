// Runs one conversion through the main window, as a person would, with the
// boxes answered OK and the results window closed by a timer:
//   gui_convert SOURCE FROM TO     (kinds csv, rsd, cav)
// Prints the time the Convert click took. Offscreen unless QT_QPA_PLATFORM
// says otherwise.

#include "gui/main_window.h"
#include "gui/window_interaction.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

using namespace pedimora;

// Drives the real widgets on the GUI thread: it picks the two kinds, fills in the path and clicks
// Convert. A repeating 5 ms timer, started before the click, answers the modal boxes that open
// while the click runs and gathers their texts. Those texts go to stderr and settle the exit code:
// 0 when one of them is the completion message, otherwise 1.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: gui_convert SOURCE FROM TO\n");
        return 2;
    }
    MainWindow window;
    window.show();
    // The object name is the prefix plus the kind with a capital first letter: optFrom and csv
    // give optFromCsv. A kind without such a button gives null, checked below.
    auto option = [&](const QString& prefix, const QString& kind) {
        return window.findChild<QRadioButton*>(prefix + kind.left(1).toUpper() + kind.mid(1));
    };
    QRadioButton* from = option(QStringLiteral("optFrom"), args[2]);
    QRadioButton* to = option(QStringLiteral("optTo"), args[3]);
    if (!from || !to) {
        std::fprintf(stderr, "gui_convert: unknown kind\n");
        return 2;
    }
    from->click();
    to->click();
    window.txtFilePath()->setText(args[1]);

    QStringList messages;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            // OK if the box has it, else Yes, so a yes-or-no question is agreed to.
            box->button(box->button(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes)->click();
        } else if (auto* results = qobject_cast<QDialog*>(modal); results && results->objectName() == QLatin1String("resultsWindow")) {
            // Only the first line is kept, because the exit code needs a text equal to the whole
            // phrase.
            if (const auto* status = results->findChild<QLabel*>(QStringLiteral("resultStatus")))
                messages << status->text().section(QLatin1Char('\n'), 0, 0);
            results->reject();
        }
    });
    answer.start(5);

    QElapsedTimer clock;
    clock.start();
    window.cmdConvert()->click();
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("%.3f\n", seconds);
    for (const QString& m : messages) std::fprintf(stderr, "%s\n", qPrintable(m));
    return messages.contains(QStringLiteral("Operation completed")) ? 0 : 1;
}
