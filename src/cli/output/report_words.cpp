#include "cli/output/report_words.h"

#include "texts/settings_texts.h"

#include <QStringList>

namespace vantrel::cli {

QString reportText(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

QString standingText(DoorStanding standing)
{
    switch (standing) {
    case DoorStanding::Matches:
        return QStringLiteral("matches");
    case DoorStanding::Differs:
        return QStringLiteral("differs");
    case DoorStanding::SiteChanged:
        return QStringLiteral("site changed since its last read");
    case DoorStanding::SiteNotRecorded:
        return QStringLiteral("site at its last read unknown");
    case DoorStanding::NotReached:
        return QStringLiteral("not reached");
    case DoorStanding::NeverReached:
        return QStringLiteral("never reached");
    }
    return {};
}

QString standingMeaning(DoorStanding standing)
{
    switch (standing) {
    case DoorStanding::Matches:
        return QStringLiteral("at its last read the reader held what this site file and its "
                              "group's settings say now");
    case DoorStanding::Differs:
        return QStringLiteral("at its last read the reader held something else than this site "
                              "file and its group's settings say now");
    case DoorStanding::SiteChanged:
        return QStringLiteral("the site file or the group's settings file has been edited since "
                              "the door was last read; an audit judges it against them as they "
                              "are now");
    case DoorStanding::SiteNotRecorded:
        return QStringLiteral("the door was last read by an earlier version of the tool, which "
                              "did not note which site file and settings it was judged against; "
                              "an audit judges it against this site");
    case DoorStanding::NotReached:
        return QStringLiteral("the latest command could not read the reader; its last known "
                              "state is shown beside");
    case DoorStanding::NeverReached:
        return QStringLiteral("no command has reached the door");
    }
    return {};
}

QString settingValueText(std::string_view key, const nlohmann::ordered_json& value)
{
    if (value.is_null())
        return QStringLiteral("-");
    if (key == "ZDIR" && value.is_string())
        return value.get<std::string>() == "1" ? QStringLiteral("on") : QStringLiteral("off");
    if (key == "ZWGD" && value.is_number())
        return QStringLiteral("%1 bits").arg(value.get<int>());
    if (value.is_string())
        return value.get<std::string>().empty() ? QStringLiteral("(empty)")
                                                : reportText(value.get<std::string>());
    return reportText(value.dump());
}

QString changesText(const std::vector<RecordChange>& changes, const std::string& firmwareBefore,
                    const std::string& firmwareAfter)
{
    QStringList parts;
    if (!firmwareAfter.empty())
        parts << QStringLiteral("firmware %1 → %2")
                     .arg(reportText(firmwareBefore), reportText(firmwareAfter));
    for (const RecordChange& c : changes)
        parts << QStringLiteral("%1: %2 → %3")
                     .arg(reportText(texts::settingName(c.key)), settingValueText(c.key, c.before),
                          settingValueText(c.key, c.after));
    return parts.join(QStringLiteral("; "));
}

QString timeText(const std::string& iso)
{
    QString text = reportText(iso);
    if (text.size() >= 19 && text[10] == QLatin1Char('T'))
        return text.left(10) + QLatin1Char(' ') + text.mid(11, 8);
    return text;
}

} // namespace vantrel::cli
