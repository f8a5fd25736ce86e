#include "cli/options/settings_input.h"

#include "core/cfg_file.h"
#include "core/config_commands.h"
#include "core/settings_file.h"

#include <QFile>

#include <string_view>

namespace vantrel::cli {

namespace {

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// "-" is standard input: settings piped from another reader's 'read --json'. One byte
// past the limit is enough for the reader of the file to refuse it; a pipe gives its
// bytes as they come, so it is read on until its end.
std::variant<QByteArray, QString> readBytes(const QString& fileName)
{
    QFile file(fileName);
    const bool opened = fileName == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                       : file.open(QIODevice::ReadOnly);
    if (!opened)
        return fileName + QStringLiteral(": cannot read the settings file: ") + file.errorString();
    QByteArray bytes;
    while (bytes.size() <= qsizetype(kMaxCfgFileSize)) {
        const QByteArray chunk = file.read(qint64(kMaxCfgFileSize) + 1 - bytes.size());
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    return bytes;
}

} // namespace

std::variant<SettingsPatch, QString> readSettingsInput(const QString& fileName)
{
    auto bytes = readBytes(fileName);
    if (auto* refusal = std::get_if<QString>(&bytes))
        return std::move(*refusal);
    const QByteArray& text = std::get<QByteArray>(bytes);
    auto read = ReadSettingsFile(std::string_view(text.constData(), std::size_t(text.size())));
    if (const auto* error = std::get_if<SettingsFileError>(&read))
        return fileName + QStringLiteral(": ") + QString::fromStdString(error->message);
    SettingsPatch patch = std::get<SettingsPatch>(std::move(read));
    if (auto refusal = controlByteRefusal(patch, fileName + QStringLiteral(": "), true))
        return std::move(*refusal);
    return patch;
}

std::optional<QString> controlByteRefusal(const SettingsPatch& patch, const QString& origin, bool namedBySetting)
{
    for (const auto& [key, value] : PatchTexts(patch)) {
        const auto at = ControlByteIn(value);
        if (!at)
            continue;
        const char c = value[*at];
        const QString escape = latin1(ControlByteEscape(c));
        const QString setting = namedBySetting
                                    ? QString::fromStdString(SettingName(key) + " (" + SettingMember(key) + ")")
                                    : QString();
        return origin + setting +
               QStringLiteral(" holds a control character (%1) that no reader command may carry; "
                              "write %2 as the characters backslash and %3")
                   .arg(latin1(ControlByteName(c)), escape, escape.mid(1));
    }
    return std::nullopt;
}

} // namespace vantrel::cli
