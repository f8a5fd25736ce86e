/*
 * Reads one FAMILY=TEXT argument into a settings patch. The text is converted to the reader's code
 * page, measured and searched for control bytes, and only a value that passes all of this is
 * merged into the caller's patch.
 */
#include "cli/options/family_values.h"

#include "cli/options/settings_input.h"
#include "core/codepage.h"
#include "core/config_commands.h"
#include "core/format_table.h"

#include <QStringList>

#include <algorithm>
#include <string_view>

namespace vantrel::cli {

namespace {

QString familyNames()
{
    QStringList names;
    for (const std::string_view name : kFamilyNames)
        names << QString::fromLatin1(name.data(), qsizetype(name.size()));
    return names.join(QStringLiteral(", "));
}

} // namespace

std::optional<QString> readFamilyValue(const QString& given, const QString& option,
                                       FamilyValue which, SettingsPatch& patch)
{
    // The split is at the first "=", so the text may hold more of them: "F=a=b" gives the text
    // "a=b". An empty text after "=" is not refused here.
    const qsizetype equals = given.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? given : given.left(equals);
    const auto family = std::find(kFamilyNames.begin(), kFamilyNames.end(), name.toStdString());
    if (equals < 0 || family == kFamilyNames.end())
        return QStringLiteral("%1 %2: give FAMILY=TEXT, FAMILY one of %3")
            .arg(option, given, familyNames());
    bool lossless = true;
    std::string bytes = toAnsi(given.mid(equals + 1).toStdU16String(), &lossless);
    if (!lossless)
        return QStringLiteral("%1 %2: the text holds characters the reader's code page cannot hold")
            .arg(option, name);
    // Measured after conversion, because the limit counts bytes in the code page and not the
    // characters typed.
    if (bytes.size() > kMaxConfigValueBytes)
        return QStringLiteral("%1 %2: the text is %3 bytes long; the reader takes at most %4")
            .arg(option, name)
            .arg(bytes.size())
            .arg(kMaxConfigValueBytes);
    // A patch of its own keeps the caller's untouched on a refusal, and limits the check to this
    // value.
    SettingsPatch one;
    auto& texts = which == FamilyValue::Format ? one.formats : one.arguments;
    // The position in kFamilyNames is also the index into the texts, so both must keep the same
    // order.
    texts[std::size_t(family - kFamilyNames.begin())] = std::move(bytes);
    if (auto refusal = controlByteRefusal(
            one, option + QLatin1Char(' ') + name + QStringLiteral(": the text"), false))
        return refusal;
    patch.overrideWith(one);
    return std::nullopt;
}

} // namespace vantrel::cli
