#include "cli/texts.h"
#include "cli/settings_option.h"

#include "core/cfg_file.h"
#include "core/settings_file.h"

#include <QFile>

namespace vantrel::cli {

std::variant<SettingsPatch, QString> readSettingsOption(const QString& fileName)
{
    // "-" is standard input, as for write.
    QFile file(fileName);
    const bool opened = fileName == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                       : file.open(QIODevice::ReadOnly);
    if (!opened)
        return fileName + QStringLiteral(": cannot read the settings file: ") + file.errorString();
    // One byte past the limit is enough for the reader of the file to refuse it; a pipe
    // gives its bytes as they come.
    QByteArray bytes;
    while (bytes.size() <= qsizetype(kMaxCfgFileSize)) {
        const QByteArray chunk = file.read(qint64(kMaxCfgFileSize) + 1 - bytes.size());
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    auto read = ReadSettingsFile(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (const auto* error = std::get_if<SettingsFileError>(&read))
        return fileName + QStringLiteral(": ") + texts::settingsFileError(*error);
    return std::get<SettingsPatch>(std::move(read));
}

} // namespace vantrel::cli
