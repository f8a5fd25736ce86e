#include "cli/settings_option.h"

#include "core/cfg_file.h"

#include <QFile>

namespace vantrel::cli {

std::variant<SettingsPatch, QString> readSettingsOption(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fileName + QStringLiteral(": cannot read the settings file: ") + file.errorString();
    // One byte past the limit is enough for the reader of the file to refuse it.
    const QByteArray bytes = file.read(qint64(kMaxCfgFileSize) + 1);
    auto read = ReadSettingsFile(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (const auto* error = std::get_if<SettingsFileError>(&read))
        return fileName + QStringLiteral(": ") + QString::fromStdString(error->message);
    return std::get<SettingsPatch>(std::move(read));
}

} // namespace vantrel::cli
