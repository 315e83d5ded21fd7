// Writes a seeded, realistic herd as a CSV file for the CSV import benchmark:
//   make_csv_herd OUT.csv [ANIMALS=99000] [SEED=1]
// Names with apostrophes and show titles, parents by the file's ids and by
// name (some outside the herd, some "unknown"), day-first dates, custom
// columns, CR LF line endings. The same seed gives the same file, and a
// larger herd begins with the same lines as a smaller one of the same seed.
// Up to kMaxAnimals animals; the file's ids are unique at any size, and so
// is every name from animal 99,001 on (its number is its place in the herd,
// where the first 99,000 draw theirs from 1 to 399, so these never meet).

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

const QStringList kGiven = QStringLiteral(
    "Max Bella Rex Luna Charlie Daisy Rocky Molly Buster Lucy Duke Sadie Toby Maggie Jack Sophie Bear Chloe Zeus "
    "Bailey Oscar Ruby Milo Rosie Teddy Ginger Murphy Lola Bruno Coco Jasper Penny Rusty Willow Ziggy Hazel Finn "
    "Pepper Otis Nala Ozzy Poppy Archie Stella Gus Millie Moose Pearl Louie Olive Ollie Ivy Leo Honey Samson Misty "
    "Bandit Maple Shadow Clover Tucker Juniper Baxter Winnie Hank Violet").split(' ');
const QStringList kAffix = QStringLiteral(
    "Brookside Hillcrest O'Malley's D'Arcy Fernvale Kingsmere Ashgrove Riverbend Thornfield Elmstead Wildwood "
    "Greystone Oakhaven Marsh'n'Mire Foxglove Stonebridge Bramble Larkspur Windmere Cedarcroft").split(' ');
const QStringList kTitles{"", "", "", "", "Ch", "GrCh", "Ch Am", "Int Ch"};
const QStringList kColours{"black", "white", "chocolate", "lilac", "agouti", "cream", "red", "broken tan", "self blue", "fawn"};
const QStringList kBreeds{"Abyssinian", "Peruvian", "Rex", "Teddy", "Texel", "Sheltie", "American", "Coronet"};
const QStringList kNotes{"", "", "", "Best in show", "Won't eat pellets", "Sire's favourite", "Quiet"};
constexpr int kMaxAnimals = 2000000;
// The first animals keep the names that the herds of earlier figures had.
constexpr int kDrawnNames = 99000;
const char* const kHeading =
    "Name,Prefix,Sex,DOB,Colour,Breed,ID,SireId,DamId,Father,Mother,Tag,Cage,Notes,Weight,Eye Colour,Litter Size,"
    "Date Bought\r\n";

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: make_csv_herd OUT.csv [ANIMALS] [SEED]\n");
        return 2;
    }
    const int animals = args.size() > 2 ? args.at(2).toInt() : 99000;
    if (animals < 1 || animals > kMaxAnimals) {
        std::fprintf(stderr, "make_csv_herd: ANIMALS must be 1 to %d\n", kMaxAnimals);
        return 2;
    }
    QRandomGenerator random(args.size() > 3 ? args.at(3).toUInt() : 1u);
    auto pick = [&](const QStringList& list) { return list.at(int(random.bounded(qsizetype(list.size())))); };
    auto chance = [&](double p) { return random.generateDouble() < p; };
    auto number = [&](int from, int to) { return int(random.bounded(from, to)); };

    std::vector<std::pair<int, QString>> males, females;  // file id, full name
    QString out = QString::fromLatin1(kHeading);
    out.reserve(animals * 130);
    for (int i = 0; i < animals; ++i) {
        const int fileId = 1000 + i * 3;  // the file's ids, never the database's 1, 2, 3 ...
        // The same expression as ever for the first animals: the order in which it draws is the compiler's.
        const QString name = i < kDrawnNames
                                 ? QStringLiteral("%1 %2 %3").arg(pick(kGiven), pick(kAffix)).arg(number(1, 400))
                                 : QStringLiteral("%1 %2 %3").arg(pick(kGiven), pick(kAffix)).arg(i + 1);
        const QString prefix = pick(kTitles);
        const bool male = chance(0.45);
        QString sex = male ? pick({"m", "Buck", "M", "boar"}) : pick({"f", "Doe", "F", "sow"});
        if (chance(0.02)) sex = pick({"", "?", "unknown"});
        QString sireId, damId, father, mother;
        if (i > 300 && !males.empty() && !females.empty()) {
            // Parents among the last 5,000 of each sex.
            const auto& sire = males[males.size() - 1 - size_t(random.bounded(int(qMin<size_t>(males.size(), 5000))))];
            const auto& dam = females[females.size() - 1 - size_t(random.bounded(int(qMin<size_t>(females.size(), 5000))))];
            const double how = random.generateDouble();
            if (how < 0.45) {
                sireId = QString::number(sire.first), damId = QString::number(dam.first);
            } else if (how < 0.85) {
                father = sire.second, mother = dam.second;
            } else if (how < 0.93) {
                sireId = QString::number(sire.first), damId = QString::number(dam.first);
                father = sire.second, mother = dam.second;
            } else if (how < 0.97) {
                father = QStringLiteral("Imported %1 of Zanzibar %2").arg(pick(kGiven)).arg(number(0, 1000));
                mother = QStringLiteral("unknown");
            } else {
                father = QStringLiteral("Unknown");
            }
        }
        const int day = number(1, 29), month = number(1, 13), year = number(2005, 2025);
        QString dob = chance(0.7) ? QStringLiteral("%1/%2/%3").arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(year)
                                  : QStringLiteral("%1/%2/%3").arg(day).arg(month).arg(year);
        if (chance(0.03)) dob.clear();
        const QString bought = chance(0.1) ? QStringLiteral("%1/%2/%3").arg(number(1, 29)).arg(number(1, 13)).arg(year) : QString();
        (male ? males : females).push_back({fileId, (prefix.isEmpty() ? name : prefix + QLatin1Char(' ') + name)});
        const QStringList cells{name, prefix, sex, dob, pick(kColours), pick(kBreeds), QString::number(fileId), sireId,
                                damId, father, mother, QStringLiteral("T%1").arg(fileId, 6, 10, QLatin1Char('0')),
                                QStringLiteral("C%1").arg(number(1, 60)), pick(kNotes), QString::number(number(300, 1600)),
                                pick({"red", "dark", "pink", "ruby"}), QString::number(number(1, 7)), bought};
        out += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    QFile file(args.at(1));
    const QByteArray bytes = out.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_csv_herd: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
