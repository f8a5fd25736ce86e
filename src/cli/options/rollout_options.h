#pragma once
// apply's --batch SIZES and --max-failures N|P%, over the site's [apply] defaults (the
// options win): how the doors targeted are cut into batches, one after another, and when
// the rollout stops before its next batch.

#include "core/batch_sizes.h"
#include "core/failure_limit.h"
#include "core/site.h"
#include "texts/rollout_texts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace vantrel::cli {

struct Rollout
{
    // How many doors each batch takes, in the order targeted; one batch of every door when
    // no batches were asked for.
    std::vector<int> batchCounts;
    // The bound on failures in force between batches: the option's, the site's, or none
    // at all (0) when batches are asked for without one.
    FailureLimit limit;
    texts::FailureLimitSource limitSource = texts::FailureLimitSource::Default;
    bool inBatches = false;

    bool failuresExceeded(int failed, int applied) const
    {
        return FailuresExceed(limit, failed, applied);
    }
};

// Batches take the doors in the site file's order, however they were named: the doors of
// each port, its label and its door put in that order together.
void putInSiteOrder(const Site& site, QStringList& ports, QStringList& labels,
                    std::vector<const SiteDoor*>& doors);

class RolloutOptions
{
public:
    RolloutOptions();
    void addTo(QCommandLineParser& parser);
    // The rollout of `doors` doors, or the usage error that refuses an option's value.
    std::variant<Rollout, QString> resolve(const QCommandLineParser& parser,
                                           const SiteApplyDefaults& site, int doors) const;

private:
    QCommandLineOption batch_;
    QCommandLineOption maxFailures_;
};

} // namespace vantrel::cli
