#include "cli/output/report_words.h"

#include "texts/settings_texts.h"

#include <QStringList>

#include <iterator>

namespace vantrel::cli {

QString reportText(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

namespace {

struct StandingWords
{
    const char* text;
    const char* meaning; // for the page's legend
};

// In the order of DoorStanding.
constexpr StandingWords kStandingWords[] = {
    {"matches", "at its last read the reader held what this site file and its group's settings "
                "say now"},
    {"differs", "at its last read the reader held something else than this site file and its "
                "group's settings say now"},
    {"site changed since its last read",
     "the site file or the group's settings file has been edited since the door was last read; "
     "an audit judges it against them as they are now"},
    {"site at its last read unknown",
     "the door was last read by an earlier version of the tool, which did not note which site "
     "file and settings it was judged against; an audit judges it against this site"},
    {"not reached",
     "the latest command could not read the reader; its last known state is shown beside"},
    {"never reached", "no command has reached the door"},
};
static_assert(std::size(kStandingWords) == std::size_t(DoorStanding::NeverReached) + 1);

} // namespace

QString standingText(DoorStanding standing)
{
    return QString::fromUtf8(kStandingWords[std::size_t(standing)].text);
}

QString standingMeaning(DoorStanding standing)
{
    return QString::fromUtf8(kStandingWords[std::size_t(standing)].meaning);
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
