#pragma once
// Answers the modal boxes and file dialogs of the windows in GUI tests: a
// timer looks for the active modal widget and answers it from a queue,
// recording what it saw. Header only: the windows library is linked by the
// GUI tests alone.

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace pedimora::test {

class ModalAnswerer {
public:
    struct Seen {
        QString kind;   // "message", "question", "file" or "results"
        QString title;
        QString text;   // the box's text, or the dialog's filters
        QString folder; // the file dialog's starting folder
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int width = 0;        // the box's width when shown
        QStringList buttons;  // the box's button texts
    };

    // Answers in order: "yes" / "no" for questions, "file:PATH" or
    // "cancel" for file dialogs, "button:TEXT" for the button of that text
    // in a box (when the next answer is one). Boxes with OK only are
    // otherwise answered OK; an unlisted question is answered No and a file
    // dialog cancelled. The results window is seen once; a "button:TEXT"
    // answer clicks its button, and it is otherwise closed.
    explicit ModalAnswerer(QStringList answers = {}) : answers_(std::move(answers))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(5);
    }

    QList<Seen> seen;
    QStringList texts() const
    {
        QStringList t;
        for (const Seen& s : seen) t << s.text;
        return t;
    }

private:
    QString next() { return answers_.isEmpty() ? QString() : answers_.takeFirst(); }

    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (!box->isVisible()) return;
            const bool question = box->button(QMessageBox::Yes) != nullptr;
            QStringList buttons;
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            seen.append({question ? QStringLiteral("question") : QStringLiteral("message"), box->windowTitle(),
                         box->text(), QString(), box->icon(), box->width(), buttons});
            if (!answers_.isEmpty() && answers_.first().startsWith(QLatin1String("button:"))) {
                const QString text = next().mid(7);
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == text) {
                        b->click();
                        return;
                    }
            }
            if (!question) {
                box->button(QMessageBox::Ok)->click();
                return;
            }
            const bool yes = next() == QLatin1String("yes");
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        } else if (modal && modal->objectName() == QLatin1String("resultsWindow")) {
            answerResults(modal);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (!dialog->isVisible()) return;
            seen.append({QStringLiteral("file"), dialog->windowTitle(), dialog->nameFilters().join(QLatin1Char('|')),
                         dialog->directory().absolutePath(), QMessageBox::NoIcon, 0, {}});
            const QString answer = next();
            if (answer.startsWith(QLatin1String("file:"))) {
                dialog->selectFile(answer.mid(5));
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        }
    }

    void answerResults(QWidget* window)
    {
        if (!window->isVisible() || clicking_) return;
        if (window != lastResults_) {
            lastResults_ = window;
            QStringList buttons;
            for (QPushButton* b : window->findChildren<QPushButton*>()) buttons << b->text();
            const auto* status = window->findChild<QLabel*>(QStringLiteral("resultStatus"));
            seen.append({QStringLiteral("results"), window->windowTitle(), status ? status->text() : QString(),
                         QString(), QMessageBox::NoIcon, window->width(), buttons});
        }
        if (!answers_.isEmpty() && answers_.first().startsWith(QLatin1String("button:"))) {
            const QString text = next().mid(7);
            for (QPushButton* b : window->findChildren<QPushButton*>())
                if (b->text() == text) {
                    // Clicked from the event loop rather than from this
                    // timer, which does not fire again until it returns:
                    // a box or dialog the button opens is answered too.
                    clicking_ = true;
                    QTimer::singleShot(0, b, [this, b] {
                        clicking_ = false;
                        b->click();
                    });
                    return;
                }
        }
        if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
    }

    QStringList answers_;
    QTimer timer_;
    QPointer<QWidget> lastResults_;
    bool clicking_ = false;
};

}  // namespace pedimora::test
