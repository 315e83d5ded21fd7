#include "csv/headings.h"

#include "csv/csv_grid.h"
#include "run/interaction.h"
#include "stores/field_format.h"

namespace pedimora {

namespace {


// The groups both importers share, in the order they are tried; the CSV to
// RSD import knows four more and the custom field headings.
std::vector<HeadingGroup> commonGroups(ImportTarget target)
{
    std::vector<HeadingGroup> groups{
        {ImportField::Name, {"name", "animal name"}},
        {ImportField::Colour, {"color", "colour"}},
        {ImportField::Breed, {"breed"}},
        {ImportField::Sex, {"sex"}},
        {ImportField::Dob, {"dob", "birthdate", "born", "birth date", "date of birth", "d.o.b.", "birthday"}},
        {ImportField::OldId, {"uid", "id", "oldid"}},
        {ImportField::FatherId, {"sireId", "fatherId"}},
        {ImportField::MotherId, {"damId", "motherId"}},
        {ImportField::FatherName, {"father", "sire", "sire name", "ps", "cock", "buck", "boar", "bull"}},
        {ImportField::MotherName, {"mother", "dam", "dam name", "pd", "hen", "doe", "sow", "cow"}},
        {ImportField::Tag, {"tag", "reg", "reg no.", "reg no", "registration", "tag/reg."}},
        {ImportField::Prefix, {"prefix", "title", "pre title", "show title", "titles"}},
        {ImportField::Suffix, {"suffix", "post title", "obedience"}},
        {ImportField::Health, {"health", "medication", "vaccinations", "vetinary", "vet", "treatment", "treatments"}},
        {ImportField::Cage, {"cage no.", "cage", "pen"}},
        {ImportField::CallName, {"callname", "pet name", "call name"}, target == ImportTarget::Cav},
        {ImportField::Notes, {"notes", "awards", "certifications"}},
    };
    return groups;
}

std::vector<HeadingGroup> rsdGroups()
{
    std::vector<HeadingGroup> groups = commonGroups(ImportTarget::Rsd);
    groups.push_back({ImportField::DateBought,
                      {"date purchased", "purchased date", "purchase date", "date of purchase", "bought", "date bought"}});
    groups.push_back({ImportField::BoughtFrom, {"purchased from", "bought from", "seller"}});
    groups.push_back({ImportField::PurchasePrice, {"purchase price", "price", "paid", "bought for"}});
    for (int n = 1; n <= kCustomFieldCount; ++n) {
        groups.push_back({customField(n),
                          {QStringLiteral("customfield%1").arg(n), QStringLiteral("user field%1").arg(n), QString::number(n)}});
    }
    return groups;
}

}  // namespace

const std::vector<HeadingGroup>& headingGroups(ImportTarget target)
{
    static const std::vector<HeadingGroup> rsd = rsdGroups();
    static const std::vector<HeadingGroup> cav = commonGroups(ImportTarget::Cav);
    return target == ImportTarget::Rsd ? rsd : cav;
}

HeadingRecognition recogniseHeadings(const CsvGrid& grid, ImportTarget target, Interaction& ui,
                                     const SaveToSettings& saveToSettings)
{
    HeadingRecognition result;
    const std::vector<HeadingGroup>& groups = headingGroups(target);
    const QString settingPrefix =
        target == ImportTarget::Rsd ? QStringLiteral("CustomName") : QStringLiteral("fldCustomName");

    const int columns = int(grid.fieldCount(0));
    for (int c = 0; c < columns; ++c) {
        // The heading line ends at its first empty heading.
        if (grid.cellUtf8(0, c).isEmpty()) break;
        const QString heading = grid.cellText(0, c).toLower();
        const HeadingGroup* match = nullptr;
        for (const HeadingGroup& group : groups) {
            for (const QString& accepted : group.headings) {
                if (heading.compare(accepted, Qt::CaseInsensitive) == 0) {
                    match = &group;
                    break;
                }
            }
            if (match) break;
        }
        if (match) {
            // The rightmost of several matching columns wins.
            if (!match->ignored) result.map.set(match->field, c);
            continue;
        }
        int free = 0;
        for (int n = 1; n <= kCustomFieldCount && free == 0; ++n)
            if (!result.map.has(customField(n))) free = n;
        if (free > 0) {
            if (saveToSettings) saveToSettings(settingPrefix + QString::number(free), heading);
            result.map.set(customField(free), c);
        } else {
            result.unmatched += QStringLiteral(", ") + grid.cellText(0, c);
        }
    }

    if (!result.map.has(ImportField::Name)) {
        result.failure.kind = ConversionFailure::Kind::NoNameColumn;
        return result;
    }
    result.noSexColumn = !result.map.has(ImportField::Sex);
    result.noFatherNameColumn = !result.map.has(ImportField::FatherName);
    result.noMotherNameColumn = !result.map.has(ImportField::MotherName);
    if (!result.unmatched.isEmpty()) {
        const Answer go = ui.ask(Question::UnmatchedColumns, QStringLiteral("Before you begin!"),
                               QStringLiteral("The column(s) ") + result.unmatched.mid(1) +
                                   QStringLiteral(" will not be imported unless you assign an existing Pedimora field "
                                                  "name (see Help for list) or a custom field heading to the column ") +
                                   QStringLiteral("ie. customfield1, customfield2 ...customfield6.") + kEol +
                                   QStringLiteral("Do you want to continue?"));
        if (go == Answer::Unanswered) result.failure.kind = ConversionFailure::Kind::Unanswered;
        if (go != Answer::Yes) return result;
    }
    result.proceed = true;
    return result;
}

bool headingLineNamesAnimal(const CsvGrid& grid)
{
    // Both importers take the animal name from the same headings.
    QStringList names;
    for (const HeadingGroup& group : headingGroups(ImportTarget::Rsd))
        if (group.field == ImportField::Name) names << group.headings;
    for (qsizetype c = 0; c < grid.fieldCount(0); ++c) {
        if (grid.cellUtf8(0, c).isEmpty()) break;
        if (names.contains(grid.cellText(0, c), Qt::CaseInsensitive)) return true;
    }
    return false;
}

Answer askToInferSexes(Interaction& ui, ImportTarget target)
{
    const QString question =
        target == ImportTarget::Rsd
            ? QStringLiteral("The converter cannot find a column for the animal's sex. Do you want to determine the sex "
                             "by whether it has been a father or mother in the past?")
            : QStringLiteral("The converter cannot find information for the sex field. Do you want to determine the sex "
                             "by whether the animal has been a father or mother in the past?");
    return ui.ask(Question::MissingSex, QStringLiteral("Missing field"),
                  question + kEol +
                      QStringLiteral("Click NO if you have called your sex field something else. The converter will "
                                     "exit. Go back to your file and fix it.") +
                      QStringLiteral("?"));
}

}  // namespace pedimora
