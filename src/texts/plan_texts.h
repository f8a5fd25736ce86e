#pragma once
// The English words for saved plans: a file that is no plan this tool can carry out, and a
// door refused because it changed since its plan was made.

#include "core/saved_plan.h"

#include <QString>

namespace vantrel::texts {

// What is wrong with a plan file, without its name: "doors[2].held: missing".
QString planFault(const PlanFault& fault);
// "reader changed since the plan: held settings; version 1.07, the plan read 1.06"
QString readerChangedSincePlan(const ReaderDrift& drift, const PlannedDoor& door);
// "site entry changed since the plan"
QString siteEntryChangedSincePlan();

} // namespace vantrel::texts
