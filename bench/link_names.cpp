// Times parent linking by name on a make_csv_herd file:
//   link_names HERD.csv [ROUNDS=3]
// Reads the Name, Prefix, Father and Mother columns (the generator writes no
// quoted fields), then, ROUNDS times, links every father's and mother's name
// as the import does and prints each phase's median time and a checksum of
// the links (equal checksums: equal results). ROUNDS=0 only reads the
// file, for the peak memory without the linker.

#include "domain/name_search.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pedimora;

namespace {

// The texts as the import holds them: UTF-8 in one buffer, a view each.
struct Herd {
    QByteArray bytes;
    struct Span {
        qsizetype at = 0, size = 0;
    };
    std::vector<Span> texts, names, fathers, mothers;  // per animal
    QUtf8StringView view(Span s) const { return QUtf8StringView(bytes.constData() + s.at, s.size); }
};

bool readHerd(const QString& path, Herd& herd)
{
    // Line by line, so that the peak is the herd's texts and the linker's.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray line;
    file.readLine();  // the heading
    auto keep = [&](QByteArrayView v) {
        const Herd::Span s{herd.bytes.size(), v.size()};
        herd.bytes.append(v);
        return s;
    };
    while (!(line = file.readLine()).isEmpty()) {
        const QList<QByteArray> cells = line.trimmed().split(',');
        if (cells.size() < 11) return false;
        QByteArray text = cells[1] + ' ' + cells[0];
        qsizetype b = 0, e = text.size();
        while (b < e && text.at(b) == ' ') ++b;
        while (e > b && text.at(e - 1) == ' ') --e;
        herd.texts.push_back(keep(QByteArrayView(text).sliced(b, e - b)));
        herd.names.push_back(keep(cells[0]));
        herd.fathers.push_back(keep(cells[9]));
        herd.mothers.push_back(keep(cells[10]));
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: link_names HERD.csv [ROUNDS]\n");
        return 2;
    }
    const int rounds = args.size() > 2 ? std::max(0, args.at(2).toInt()) : 3;
    Herd herd;
    if (!readHerd(args.at(1), herd)) {
        std::fprintf(stderr, "link_names: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const size_t n = herd.texts.size();
    enum Phase { Add, Exact, Want, Substring, Link, Phases };
    const char* const phaseNames[Phases] = {"add", "feedExact", "want", "substring", "link"};
    std::vector<double> times[Phases];
    quint64 checksum = 0;
    qint64 counts[3] = {};
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        auto lap = [&](Phase p) {
            times[p].push_back(double(timer.nsecsElapsed()) / 1e9);
            timer.restart();
        };
        timer.start();
        ParentLinker linker;
        std::vector<int> fathers(n), mothers(n);
        auto handle = [&](Herd::Span s) {
            const QUtf8StringView name = herd.view(s);
            if (name.isEmpty() || QAnyStringView::compare(name, QLatin1StringView("unknown"), Qt::CaseInsensitive) == 0)
                return -1;
            return linker.add(name);
        };
        for (size_t i = 0; i < n; ++i) {
            fathers[i] = handle(herd.fathers[i]);
            mothers[i] = handle(herd.mothers[i]);
        }
        lap(Add);
        for (size_t i = 0; i < n; ++i) linker.feedExact(qint64(i) + 1, herd.view(herd.texts[i]), herd.view(herd.names[i]));
        lap(Exact);
        for (size_t i = 0; i < n; ++i) {
            linker.want(fathers[i], qint64(i) + 1);
            linker.want(mothers[i], qint64(i) + 1);
        }
        lap(Want);
        while (linker.nextSubstringPass())
            for (size_t i = 0; i < n; ++i)
                if (!linker.feedSubstring(qint64(i) + 1, herd.view(herd.texts[i]))) break;
        lap(Substring);
        checksum = 0;
        std::fill(std::begin(counts), std::end(counts), 0);
        for (size_t i = 0; i < n; ++i) {
            for (int h : {fathers[i], mothers[i]}) {
                const ParentLinker::Link link = linker.link(h, qint64(i) + 1);
                checksum = checksum * 1000003u + quint64(link.id + 2);
                ++counts[int(link.how)];
            }
        }
        lap(Link);
    }
    if (rounds == 0) return 0;
    double total = 0;
    std::printf("%zu animals, median of %d rounds\n", n, rounds);
    for (int p = 0; p < Phases; ++p) {
        const double m = median(times[p]);
        total += m;
        std::printf("  %-10s %8.3f s\n", phaseNames[p], m);
    }
    std::printf("  %-10s %8.3f s\n", "total", total);
    std::printf("exact %lld, substring %lld, none %lld, checksum %016llx\n", (long long)counts[0],
                (long long)counts[1], (long long)counts[2], (unsigned long long)checksum);
    return 0;
}
