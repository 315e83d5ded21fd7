// Times parent linking by name on a make_csv_herd file:
//   link_names HERD.csv [ROUNDS=3]
// or on a made-up herd of ANIMALS animals whose names and father names are
// LENGTH random letters each, no father in the herd (the worst case for the
// memory of the substring search):
//   link_names --long ANIMALS LENGTH [ROUNDS=1]
// Reads the Name, Prefix, Father and Mother columns (the generator writes no
// quoted fields), then, ROUNDS times, links every father's and mother's name
// as the import does and prints each phase's median time and a checksum of
// the links (equal checksums: equal results). ROUNDS=0 only reads the
// file, for the peak memory without the linker.

#include "domain/name_search.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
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

void makeLongHerd(int animals, int length, Herd& herd)
{
    QRandomGenerator random(7);
    auto word = [&] {
        const Herd::Span s{herd.bytes.size(), length};
        for (int i = 0; i < length; ++i) herd.bytes.append(char('a' + random.bounded(26)));
        return s;
    };
    for (int i = 0; i < animals; ++i) {
        herd.texts.push_back(word());
        herd.names.push_back(herd.texts.back());
        herd.fathers.push_back(word());
        herd.mothers.push_back({});
    }
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Bytes the heap holds now (the small blocks and the mapped ones).
double heapMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1 << 20);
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
    const bool made = args.size() > 3 && args.at(1) == QLatin1String("--long");
    if (args.size() < 2 || (args.at(1) == QLatin1String("--long") && !made)) {
        std::fprintf(stderr, "usage: link_names HERD.csv [ROUNDS] | link_names --long ANIMALS LENGTH [ROUNDS]\n");
        return 2;
    }
    const qsizetype roundsArg = made ? 4 : 2;
    const int rounds = args.size() > roundsArg ? std::max(0, args.at(roundsArg).toInt()) : (made ? 1 : 3);
    Herd herd;
    if (made) {
        makeLongHerd(std::max(1, args.at(2).toInt()), std::max(1, args.at(3).toInt()), herd);
    } else if (!readHerd(args.at(1), herd)) {
        std::fprintf(stderr, "link_names: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const size_t n = herd.texts.size();
    enum Phase { Add, Exact, Want, Substring, Link, Phases };
    const char* const phaseNames[Phases] = {"add", "feedExact", "want", "substring", "link"};
    std::vector<double> times[Phases];
    quint64 checksum = 0;
    qint64 counts[3] = {};
    int passes = 0;
    double linkerHeap = 0;  // the most the linker held at the end of a phase or a pass's build
    for (int round = 0; round < rounds; ++round) {
        // CPU time: the machine may be shared, and the linker does no I/O.
        const double heapBefore = heapMiB();
        auto sampleHeap = [&] { linkerHeap = std::max(linkerHeap, heapMiB() - heapBefore); };
        double mark = cpuSeconds();
        auto lap = [&](Phase p) {
            const double now = cpuSeconds();
            times[p].push_back(now - mark);
            sampleHeap();
            mark = now;
        };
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
        passes = 0;
        while (linker.nextSubstringPass()) {
            ++passes;
            sampleHeap();
            for (size_t i = 0; i < n; ++i)
                if (!linker.feedSubstring(qint64(i) + 1, herd.view(herd.texts[i]))) break;
        }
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
    std::printf("%zu animals, CPU seconds, median of %d rounds\n", n, rounds);
    for (int p = 0; p < Phases; ++p) {
        const double m = median(times[p]);
        total += m;
        std::printf("  %-10s %8.3f s\n", phaseNames[p], m);
    }
    std::printf("  %-10s %8.3f s\n", "total", total);
    std::printf("substring passes %d, linker heap at most %.1f MiB\n", passes, linkerHeap);
    std::printf("exact %lld, substring %lld, none %lld, checksum %016llx\n", (long long)counts[0],
                (long long)counts[1], (long long)counts[2], (unsigned long long)checksum);
    return 0;
}
