#include "convert/run_shares.h"

namespace pedimora {

// A step a run skips (no sex column to infer, no name to search) hands its
// share on to the next step it takes. The weights of CSV to RSD and RSD to
// CSV are tenths of a second each step took in one run of the seeded herd of
// 990,000 animals (bench/progress_gaps prints each step's time); the others
// are estimates from the same runs and the profiles in bench/README.md,
// not yet measured step by step.

std::vector<StepShare> csvToRsdSteps()
{
    using S = ProgressStep;
    // Sexes were not inferred in the measured run (the herd has a sex
    // column): its weight is an estimate.
    return {{S::ReadingFile, 183},   {S::CheckingAnimals, 17}, {S::FindingParents, 375}, {S::LinkingFathers, 19},
            {S::LinkingMothers, 15}, {S::FindingSexes, 10},    {S::WritingAnimals, 426}};
}

std::vector<StepShare> csvToCavSteps()
{
    using S = ProgressStep;
    return {{S::ReadingFile, 40},    {S::FindingParents, 10},    {S::FindingSexes, 5},
            {S::WritingAnimals, 600}, {S::LinkingInDatabase, 50}, {S::Saving, 20}};
}

std::vector<StepShare> rsdToCavSteps()
{
    using S = ProgressStep;
    return {{S::ReadingNames, 20},   {S::WritingAnimals, 600}, {S::WritingRecords, 5},
            {S::WritingRecords, 5}, {S::WritingRecords, 5},   {S::Saving, 20}};
}

std::vector<StepShare> cavToRsdSteps()
{
    using S = ProgressStep;
    std::vector<StepShare> steps{{S::WritingRecords, 1}, {S::WritingAnimals, 100}};
    for (int table = 0; table < 8; ++table) steps.push_back({S::WritingRecords, 2});
    steps.push_back({S::LinkingFathers, 60});
    steps.push_back({S::LinkingMothers, 60});
    for (int table = 0; table < 7; ++table) steps.push_back({S::LinkingAnimals, 2});
    return steps;
}

std::vector<StepShare> cavToCsvSteps()
{
    using S = ProgressStep;
    return {{S::ReadingAnimals, 100}, {S::WritingAnimals, 30}, {S::Saving, 5}};
}

std::vector<StepShare> rsdToCsvSteps()
{
    using S = ProgressStep;
    return {{S::ReadingNames, 329}, {S::WritingAnimals, 931}};
}

std::vector<StepShare> cavToXlsxSteps()
{
    using S = ProgressStep;
    return {{S::ReadingAnimals, 100}, {S::WritingAnimals, 60}, {S::Saving, 60}};
}

std::vector<StepShare> rsdToXlsxSteps()
{
    using S = ProgressStep;
    return {{S::ReadingNames, 30}, {S::WritingAnimals, 100}, {S::Saving, 60}};
}

}  // namespace pedimora
