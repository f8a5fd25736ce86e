#pragma once
// apply's saved plans: `--dry-run --plan-out FILE` writes what the dry run found each door
// to need; `--plan FILE` carries out exactly that. A door of the plan whose site entry or
// whose reader changed since is refused, and nothing but the read reaches it; the others
// get the plan's set commands, not a plan made again.

#include "cli/options/rollout_options.h"
#include "core/saved_plan.h"
#include "core/site.h"
#include "core/site_plan.h"
#include "jobs/reader_job.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

class SiteOption;

class SavedPlanOptions
{
public:
    SavedPlanOptions();
    void addTo(QCommandLineParser& parser);
    // After parsing, before the site is read: the options checked against apply's others,
    // and the plan read. The usage error that refuses them, if any.
    std::optional<QString> start(const QCommandLineParser& parser, bool dryRun, bool doorsChosen,
                                 SiteOption& site);
    // Once --json is known: the plan and the JSON lines cannot both go to stdout.
    std::optional<QString> checkStdout(bool jsonOnStdout) const;
    // Once the site is read: a site other than the plan's is refused.
    std::optional<QString> checkSite(const Site& site) const;

    const SavedPlan* plan() const { return plan_ ? &*plan_ : nullptr; }
    // The door names the plan targets, batch by batch.
    QStringList doorNames() const;
    // The plan's batches in place of the ones the options or the site would cut; the bound
    // on failures between them stays theirs.
    void takeBatches(Rollout& rollout) const;
    bool writesPlan() const { return !planOut_.isEmpty(); }
    // Lines for people go to stderr while the plan goes to stdout.
    std::FILE* humanStream(std::FILE* preferred) const;
    const QString& planOut() const { return planOut_; }

private:
    QCommandLineOption planOption_;
    QCommandLineOption planOutOption_;
    std::optional<SavedPlan> plan_;
    QString planFile_;
    QString planOut_;
};

// The doors of a saved plan as an apply carries them out, by the index of each door's port.
class PlanCarriedOut
{
public:
    PlanCarriedOut(const SavedPlan& plan, const std::vector<const SiteDoor*>& doors,
                   const Site& site);
    const PlannedDoor& door(int index) const { return *planned_[std::size_t(index)]; }
    // The door's site entry is not the one planned against: its job sends nothing.
    bool entryChanged(int index) const { return entryChanged_[std::size_t(index)]; }
    // The job takes its firmware and set commands from the plan, and only for a reader
    // that still holds what the plan read.
    void planJob(jobs::ReaderJob& job, int index, const RomImage* rom) const;
    // Why the door was refused, given what its job's first read found.
    std::optional<QString> refusal(int index, const jobs::ReaderJobOutcome& outcome) const;

private:
    std::vector<const PlannedDoor*> planned_;
    std::vector<bool> entryChanged_;
};

// The plan a dry run makes, door by door as each ends.
class PlanBeingMade
{
public:
    explicit PlanBeingMade(int doors) : doors_(std::size_t(doors)) {}
    // A door that was read, with what it needs (`needs`, planned from `held`).
    void add(int index, const vantrel::DoorPlan& needs, const SiteDoor& door,
             const SiteGroup& group, const ReaderSettings& held, bool unstored);
    // Writes the plan to `file` ("-": stdout) once every door was read and planned, with
    // the doors in `batches` by name (none given: one batch of every door); false, said on
    // stderr, when some door was not, or the file cannot be written.
    bool write(const QString& file, const Site& site, const RunIdentity& run,
               std::vector<std::vector<std::string>> batches = {}) const;

private:
    std::vector<std::optional<PlannedDoor>> doors_;
};

// The names of `doors` in batches of `batchCounts` doors, in order.
std::vector<std::vector<std::string>> batchNames(const std::vector<int>& batchCounts,
                                                 const std::vector<const SiteDoor*>& doors);

} // namespace vantrel::cli
