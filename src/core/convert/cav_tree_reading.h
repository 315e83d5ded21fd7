#pragma once
// What the two exports of a CAV database share: its tree read whole before
// anything is written (a parent is named in the tree, and its id is known
// only once every animal has been read), and the export's columns.

#include "run/run_progress.h"
#include "stores/conversion_state.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace pedimora {

class Interaction;

// The tree columns an export reads, in the export's order: the parents' names
// sit where their ids are written, between Notes and Cage.
struct CavTree {
    enum Column { Name, Colour, Breed, Sex, Dob, Notes, Father, Mother, Cage, Tag, Prefix, Suffix, CallName, Id };
};
constexpr int kCavTreeColumnCount = CavTree::Id + 1;
using CavTreeRow = std::array<QString, kCavTreeColumnCount>;

// The export's headings: the tree's columns (the parents by their ids), then
// the animal's id, which FATHERID and MOTHERID refer to, and the parents'
// names as stored.
QStringList cavExportHeadings();

// Opens the CAV database at request.sourcePath, asks whether to replace the
// destination, reads the tree passing each row to hold, and then calls
// write. The window shows progress meanwhile, as the run's steps share it; values the driver could not
// give as stored are findings of the run. Nothing is written before the last
// row, so a cancel while reading leaves no file.
ConversionResult exportCavTree(const ConversionRequest& request, Interaction& ui, std::vector<StepShare> steps,
                               const std::function<void(CavTreeRow& row)>& hold,
                               const std::function<ConversionResult()>& write);

}  // namespace pedimora
