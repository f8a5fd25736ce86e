/*
 * Builds the sentences for a rollout in batches: refused door shares, the batches themselves, and
 * the doors left over after a stop. Counts of doors in full sentences go through doorCount for the
 * singular, and both stop messages end with untouchedList, which takes its count from the list it
 * prints, so the two cannot disagree. Batch numbers are printed as passed in; a caller that counts
 * from zero must add one first.
 */
#include "texts/rollout_texts.h"

namespace vantrel::texts {

namespace {

QString doorCount(int n)
{
    return n == 1 ? QStringLiteral("1 door") : QStringLiteral("%1 doors").arg(n);
}

QString untouchedList(const QStringList& untouched)
{
    return QStringLiteral("%1 left untouched: %2")
        .arg(doorCount(int(untouched.size())), untouched.join(QStringLiteral(", ")));
}

} // namespace

QString doorShareFault(const DoorShareFault& fault, DoorShareUse use)
{
    const bool batches = use == DoorShareUse::BatchSizes;
    const QString item = QString::fromStdString(fault.item);
    // The example has the shape of what was being given: a list of shares for batch sizes, one
    // share for a failure limit.
    const QString example =
        batches ? QStringLiteral("such as 1,10%,100%") : QStringLiteral("such as 0 or 5%");
    using Kind = DoorShareFault::Kind;
    switch (fault.kind) {
    case Kind::Empty:
        return batches ? QStringLiteral("an empty item; give door counts or percentages, %1")
                             .arg(example)
                       : QStringLiteral("give a number of doors or a percentage, %1").arg(example);
    case Kind::NotANumber:
        return QStringLiteral("\"%1\" is neither a number of doors nor a percentage (%2)")
            .arg(item, example);
    case Kind::NoBatchSize:
        return QStringLiteral("%1 is no batch size").arg(item);
    case Kind::PercentOver100:
        return QStringLiteral("%1 is more than every door").arg(item);
    }
    return {};
}

QString doorShareText(const DoorShare& share)
{
    return QString::number(share.value) + (share.percent ? QStringLiteral("%") : QString());
}

QString batchLine(int number, const QStringList& doors)
{
    // The number goes in first and the texts together last, so a percent sign in a door's name is
    // not read as a place to fill.
    return QStringLiteral("batch %1 (%2): %3")
        .arg(number)
        .arg(doorCount(int(doors.size())), doors.join(QStringLiteral(", ")));
}

QString stoppedByFailures(int batch, int failed, const DoorShare& limit, FailureLimitSource source,
                          const QStringList& untouched)
{
    // Only Site has a wording of its own; Default is named like Option, by the option that would
    // change the bound.
    const QString bound = source == FailureLimitSource::Site
                              ? QStringLiteral("the site's max_failures")
                              : QStringLiteral("--max-failures");
    // The second arg call fills four places at once. That matters because the limit may itself end
    // in a percent sign, as in "5%", and door names follow it.
    return QStringLiteral("stopped before batch %1: %2 failed, more than %3 allows (%4); %5")
        .arg(batch)
        .arg(doorCount(failed), bound, doorShareText(limit), untouchedList(untouched));
}

QString stoppedByInterrupt(int batch, const QStringList& untouched)
{
    return QStringLiteral("stopped before batch %1: interrupted; %2")
        .arg(batch)
        .arg(untouchedList(untouched));
}

QString untouchedResult(int batch)
{
    return QStringLiteral("left untouched: stopped before batch %1").arg(batch);
}

QString untouchedCount(int untouched)
{
    // The leading comma makes this a tail for a sentence of counts, not a text to show alone.
    return QStringLiteral(", %1 left untouched").arg(untouched);
}

} // namespace vantrel::texts
