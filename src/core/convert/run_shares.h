#pragma once
// Each conversion's steps in the order they run, with their shares of the
// run (see run/run_progress.h): one overall percentage for the whole run.

#include "run/run_progress.h"

#include <vector>

namespace pedimora {

std::vector<StepShare> csvToRsdSteps();
std::vector<StepShare> csvToCavSteps();
std::vector<StepShare> rsdToCavSteps();
std::vector<StepShare> cavToRsdSteps();
std::vector<StepShare> cavToCsvSteps();
std::vector<StepShare> rsdToCsvSteps();
std::vector<StepShare> cavToXlsxSteps();
std::vector<StepShare> rsdToXlsxSteps();

}  // namespace pedimora
