/*
 * Puts into words why a plan file is refused and why a planned door is no longer carried out.
 * planFault maps a fault's kind to one sentence, filled from the member, detail, expected type or
 * version that the fault carries. The other two functions describe changes found after the plan
 * was made, and no state is kept between calls.
 */
#include "texts/plan_texts.h"

#include "texts/settings_texts.h"

#include <QStringList>

namespace vantrel::texts {

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

QString planFault(const PlanFault& fault)
{
    // Both are converted up front although some kinds use neither; which of them carries meaning
    // depends on the kind.
    const QString member = q(fault.member);
    const QString detail = q(fault.detail);
    using Kind = PlanFault::Kind;
    switch (fault.kind) {
    case Kind::TooLarge:
        return QStringLiteral("larger than any plan (%1 MiB)")
            .arg(kMaxPlanBytes / (std::size_t{1024} * 1024));
    case Kind::NotJson:
        return QStringLiteral("not JSON (%1)").arg(detail);
    case Kind::NotAPlan:
        return QStringLiteral("no \"format\": \"%1\"").arg(q(std::string(kPlanFormat)));
    case Kind::NewerVersion:
        return QStringLiteral("version %1 is newer than this tool reads (%2)")
            .arg(fault.version)
            .arg(kPlanVersion);
    case Kind::MissingMember:
        return QStringLiteral("%1: missing").arg(member);
    case Kind::WrongType:
        // Both texts go into one arg() call, which fills the markers together. With chained calls,
        // a "%2" inside the first text would be taken for a marker.
        return QStringLiteral("%1: should be %2").arg(member, q(fault.expected));
    case Kind::UnknownMember:
        return QStringLiteral("%1: unknown member").arg(member);
    case Kind::NotDigest:
        return QStringLiteral("%1: not a SHA-256 (64 lower-case hexadecimal digits)").arg(member);
    case Kind::EmptyText:
        return QStringLiteral("%1: empty").arg(member);
    case Kind::NotDoorName:
        return QStringLiteral("%1: \"%2\" is no door's name (letters, digits, - and _)")
            .arg(member, detail);
    case Kind::NotSetting:
        return QStringLiteral("%1: \"%2\" is no setting").arg(member, detail);
    // Here detail is the setting's key: it is shown as it stands and also looked up for the
    // readable name in parentheses.
    case Kind::BadValue:
        return QStringLiteral("%1: no value for %2 (%3)")
            .arg(member, detail, q(settingName(fault.detail)));
    case Kind::SettingTwice:
        return QStringLiteral("%1: %2 set twice for one door").arg(member, detail);
    case Kind::DoorTwice:
        return QStringLiteral("%1: door \"%2\" is planned twice").arg(member, detail);
    case Kind::BatchUnknown:
        return QStringLiteral("%1: \"%2\" is no door of the plan").arg(member, detail);
    case Kind::BatchTwice:
        return QStringLiteral("%1: door \"%2\" is in a batch already").arg(member, detail);
    case Kind::BatchMissing:
        // The fault lies in an absence, so the sentence names the list itself and takes just the
        // door from detail.
        return QStringLiteral("batches: door \"%1\" is in none").arg(detail);
    }
    return QString();
}

QString readerChangedSincePlan(const ReaderDrift& drift, const PlannedDoor& door)
{
    // At least one of the two flags should be set: with neither, the sentence ends at its colon.
    // With both, the parts are joined by "; ".
    QStringList what;
    if (drift.settings)
        what << QStringLiteral("held settings");
    if (drift.version)
        what << QStringLiteral("version %1, the plan read %2")
                    .arg(q(drift.versionNow), q(door.heldVersion));
    return QStringLiteral("reader changed since the plan: ") + what.join(QStringLiteral("; "));
}

QString siteEntryChangedSincePlan()
{
    return QStringLiteral("site entry changed since the plan");
}

} // namespace vantrel::texts
