// The user guide as the help window renders it: every link inside it leads
// somewhere, every picture is there, and the sections the window opens the
// guide at exist.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <QtTest>

namespace {

// Loads help files into a QTextDocument and gathers anchors, links and picture names from the
// resulting text fragments, so the checks rest on what Qt's rich-text engine keeps and not on the
// HTML alone. One test takes each HTML file in the help folder and follows its references to files
// and anchors on disk; the other looks up a fixed list of section names in the guide. Both go
// through readText() and render(), and an unreadable file comes out as a page without anchors.
const QString kHelpFolder = QStringLiteral(PEDIMORA_HELP);
const QString kGuide = QStringLiteral("guide.html");

// An unreadable file and an empty one both give an empty string; linksResolve() reports either as
// unreadable.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// What the rich-text engine made of one help file.
struct RenderedPage {
    QSet<QString> anchors;
    QStringList links;   // href of every link, in order, once each
    QStringList images;  // src of every picture
};

// Walks the document block by block and, within a block, fragment by fragment. A fragment is a run
// of text in one format, so a link with a bold word in it arrives in several pieces with the same
// href; the contains() test keeps one.
RenderedPage render(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    RenderedPage page;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            for (const QString& name : format.anchorNames()) page.anchors.insert(name);
            // A mere <a name> is an anchor as well, but with an empty href, so it is not taken for
            // a link.
            if (format.isAnchor() && !format.anchorHref().isEmpty() && !page.links.contains(format.anchorHref()))
                page.links << format.anchorHref();
            if (format.isImageFormat()) page.images << format.toImageFormat().name();
        }
    }
    return page;
}

// A link or picture relative to the page's folder: the file it names, or
// empty when it leaves the machine (http:, mailto:).
QString localTarget(const QString& reference, const QString& folder)
{
    const QUrl url(reference);
    if (!url.scheme().isEmpty() && url.scheme() != QLatin1String("file")) return {};
    // Both calls decode percent signs: "my%20page.html" becomes "my page.html", the name on disk.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    return QFileInfo(path).isAbsolute() ? path : QDir(folder).filePath(path);
}

}  // namespace

class TestGuide : public QObject {
    Q_OBJECT

private slots:
    void linksResolve_data()
    {
        QTest::addColumn<QString>("file");
        const QStringList pages = QDir(kHelpFolder).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
        // A wrong or missing folder would give an empty list and so no rows to test; this makes it
        // a failure.
        QVERIFY2(pages.contains(kGuide), qPrintable(kHelpFolder + " holds no " + kGuide));
        for (const QString& page : pages) QTest::newRow(qPrintable(page)) << page;
    }

    void linksResolve()
    {
        QFETCH(QString, file);
        const QString html = readText(QDir(kHelpFolder).filePath(file));
        QVERIFY2(!html.isEmpty(), qPrintable(file + " cannot be read"));
        const RenderedPage page = render(html);
        // A help page without a single link fails too, so a new page needs at least one.
        QVERIFY2(!page.links.isEmpty(), "the rich-text engine found no links");

        // One name, one place: the help window would always stop at the first.
        static const QRegularExpression declared(QStringLiteral("<a\\s+name\\s*=\\s*\"([^\"]+)\""),
                                                 QRegularExpression::CaseInsensitiveOption);
        // Duplicates have to be sought in the HTML itself, since the rendered anchors are a set
        // and would hide them. The pattern sees names in double quotes that directly follow <a.
        QSet<QString> seen;
        for (auto m = declared.globalMatch(html); m.hasNext();) {
            const QString name = m.next().captured(1);
            QVERIFY2(!seen.contains(name), qPrintable("anchor declared twice: " + name));
            seen.insert(name);
            QVERIFY2(page.anchors.contains(name), qPrintable("anchor not seen by the rich-text engine: " + name));
        }

        QStringList broken;
        for (const QString& link : page.links) {
            // Splits at the first #: "guide.html#dates" gives the file guide.html and the fragment
            // dates, while "#dates" gives an empty file name, meaning this same page.
            const qsizetype hash = link.indexOf(QLatin1Char('#'));
            const QString fileName = hash < 0 ? link : link.left(hash);
            const QString fragment = hash < 0 ? QString() : link.mid(hash + 1);
            if (fileName.isEmpty()) {
                if (!page.anchors.contains(fragment)) broken << link;
                continue;
            }
            const QString target = localTarget(fileName, kHelpFolder);
            // Web and mail links are passed over, so the test needs no network.
            if (target.isEmpty()) continue;
            if (!QFileInfo(target).isFile()) {
                broken << link;
            } else if (!fragment.isEmpty() && !render(readText(target)).anchors.contains(fragment)) {
                broken << link;
            }
        }
        for (const QString& image : page.images) {
            const QString target = localTarget(image, kHelpFolder);
            if (!target.isEmpty() && !QFileInfo(target).isFile()) broken << image;
        }
        // Broken references are gathered first, so one run names them all.
        QVERIFY2(broken.isEmpty(), qPrintable("links that lead nowhere: " + broken.join(QStringLiteral(", "))));
    }

    // The sections that the window and its messages open the guide at.
    void windowAnchorsExist_data()
    {
        QTest::addColumn<QString>("anchor");
        // Kept by hand: a section that the program newly opens is checked only once its name is
        // added here.
        const char* const anchors[] = {
            "contents", "about", "conversions", "csv-to-rsd", "csv-to-cav", "rsd-to-csv", "cav-to-csv",
            "cav-to-rsd", "rsd-to-cav", "window", "command-line", "new-files", "leftover-temporary-file", "check",
            "csv-files", "headings", "custom-fields", "dates", "sexes", "parents", "settings",
            "cav-connection-string", "access-driver", "access-driver-windows", "access-driver-linux",
            "access-driver-macos", "errors", "error-choose-file", "error-select-types", "error-same-format",
            "error-same-file", "error-not-a-file", "error-overwrite", "error-cannot-read", "error-empty-file",
            "error-too-many-fields", "error-invalid-file", "error-report", "error-no-name-column",
            "error-before-you-begin", "error-missing-field", "error-cannot-open-database", "error-not-rsd",
            "error-find-database", "error-cannot-open-cav", "error-not-cav", "error-cav-read-only",
            "error-cav-connection-string", "error-unable-to-connect", "error-database-error", "error-write",
            "error-reading-failed", "error-out-of-memory", "error-cancel", "error-left-out",
            "error-unanswered-question",
        };
        for (const char* anchor : anchors) QTest::newRow(anchor) << QString::fromLatin1(anchor);
    }

    void windowAnchorsExist()
    {
        QFETCH(QString, anchor);
        // Static, so the guide is rendered once and shared by the rows that follow.
        static const RenderedPage guide = render(readText(QDir(kHelpFolder).filePath(kGuide)));
        QVERIFY2(guide.anchors.contains(anchor), qPrintable("no section " + anchor + " in " + kGuide));
    }
};

int main(int argc, char** argv)
{
    // The rich-text engine needs a GUI application, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen when this object is built, so the variable is set before it; a value
    // already in the environment is kept.
    QGuiApplication app(argc, argv);
    TestGuide test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guide.moc"
