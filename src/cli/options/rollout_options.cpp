/*
 * Cuts the doors a command targets into batches and settles how many of them may fail. addTo()
 * declares the two options, and resolve() reads them back from the parsed command line, each
 * falling back on its own to the site's defaults. putInSiteOrder() stands apart: the batch counts
 * in a Rollout name no doors, so the lists they are applied to must already be in the right order.
 */
#include "cli/options/rollout_options.h"

#include <algorithm>
#include <numeric>

namespace vantrel::cli {

// The three lists run side by side, one index for each port, and must be equally long. Every door
// must be non-null and lie in `site.doors`, because its place is computed as the distance from the
// start of that list.
void putInSiteOrder(const Site& site, QStringList& ports, QStringList& labels,
                    std::vector<const SiteDoor*>& doors)
{
    // Each door points into the site's own list of doors, which is in the file's order.
    const auto placeOf = [&site](const SiteDoor* door) { return door - site.doors.data(); };
    // Indices are sorted instead of the lists, so that one permutation serves all three: doors at
    // places 2, 0, 1 give the order 1, 2, 0.
    std::vector<std::size_t> order(doors.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so entries that share a door keep the order they were given in.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return placeOf(doors[a]) < placeOf(doors[b]);
    });
    QStringList sortedPorts;
    QStringList sortedLabels;
    std::vector<const SiteDoor*> sortedDoors;
    for (const std::size_t i : order) {
        sortedPorts << ports[qsizetype(i)];
        sortedLabels << labels[qsizetype(i)];
        sortedDoors.push_back(doors[i]);
    }
    // Replaced only now, since `order` indexes the lists as they were given.
    ports = std::move(sortedPorts);
    labels = std::move(sortedLabels);
    doors = std::move(sortedDoors);
}

RolloutOptions::RolloutOptions()
    : batch_(QStringLiteral("batch"),
             QStringLiteral("Apply the doors in batches, one after another, each finished and "
                            "verified before the next starts, in the site file's order. SIZES "
                            "is a comma list of door counts and percentages of the doors "
                            "targeted (rounded up); the last one repeats: 1,10%,100% is one "
                            "door, then a tenth, then the rest. The site's [apply] batch is "
                            "the default."),
             QStringLiteral("SIZES")),
      maxFailures_(
          QStringLiteral("max-failures"),
          QStringLiteral("With batches: once more than N doors (or more than P% of the doors "
                         "applied so far) have failed, start no further batch, name the doors "
                         "left untouched and exit 1 (default 0, or the site's [apply] "
                         "max_failures). An untouched door gets no line in the record; with "
                         "--json, a line with \"ok\": false and \"untouched\": true."),
          QStringLiteral("N|P%"))
{
}

void RolloutOptions::addTo(QCommandLineParser& parser)
{
    parser.addOptions({batch_, maxFailures_});
}

std::variant<Rollout, QString> RolloutOptions::resolve(const QCommandLineParser& parser,
                                                       const SiteApplyDefaults& site,
                                                       int doors) const
{
    Rollout rollout;
    // The site's sizes stand unless --batch is given; a value that cannot be parsed ends in a
    // usage error and does not fall back to them.
    std::optional<BatchSizes> sizes = site.batch;
    if (parser.isSet(batch_)) {
        const QString given = parser.value(batch_);
        auto parsed = ParseBatchSizes(given.toStdString());
        if (const auto* fault = std::get_if<DoorShareFault>(&parsed))
            return QStringLiteral("--batch %1: ").arg(given) +
                   texts::doorShareFault(*fault, texts::DoorShareUse::BatchSizes);
        sizes = std::get<BatchSizes>(std::move(parsed));
    }
    // The limit is settled whether or not batches are in use. With neither the option nor a site
    // value, `limit` and `limitSource` keep the defaults of Rollout.
    if (parser.isSet(maxFailures_)) {
        const QString given = parser.value(maxFailures_);
        const auto parsed = ParseFailureLimit(given.toStdString());
        if (const auto* fault = std::get_if<DoorShareFault>(&parsed))
            return QStringLiteral("--max-failures %1: ").arg(given) +
                   texts::doorShareFault(*fault, texts::DoorShareUse::FailureLimit);
        rollout.limit = std::get<FailureLimit>(parsed);
        rollout.limitSource = texts::FailureLimitSource::Option;
    } else if (site.maxFailures) {
        rollout.limit = *site.maxFailures;
        rollout.limitSource = texts::FailureLimitSource::Site;
    }
    // Taken from `sizes` before value_or() fills the gap, so a caller can tell batches that were
    // asked for from the single batch made of default sizes.
    rollout.inBatches = sizes.has_value();
    rollout.batchCounts = BatchCounts(sizes.value_or(BatchSizes{}), doors);
    return rollout;
}

} // namespace vantrel::cli
