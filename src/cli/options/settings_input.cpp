#include "cli/options/settings_input.h"

#include "texts/settings_texts.h"

#include "core/cfg_file.h"
#include "core/config_commands.h"
#include "core/settings_file.h"

#include <QFile>

#include <string_view>

namespace vantrel::cli {

namespace {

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
        return fileName + QStringLiteral(": ") + texts::settingsFileError(*error);
    SettingsPatch patch = std::get<SettingsPatch>(std::move(read));
    if (auto refusal = controlByteRefusal(patch, fileName + QStringLiteral(": "), true))
        return std::move(*refusal);
    return patch;
}

std::optional<QString> controlByteRefusal(const SettingsPatch& patch, const QString& origin,
                                          bool namedBySetting)
{
    for (const auto& [key, value] : PatchTexts(patch)) {
        if (const auto at = ControlByteIn(value))
            return origin + texts::controlCharacterGiven(key, value[*at], namedBySetting);
    }
    return std::nullopt;
}

} // namespace vantrel::cli
