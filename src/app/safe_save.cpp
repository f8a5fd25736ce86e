#include "app/safe_save.h"

#include "link/file_save.h"

#include <QCoreApplication>
#include <QDir>

namespace vantrel {

QString fileError(const char* what, const QString& fileName, const QString& reason)
{
    return QString::fromLatin1("%1 \"%2\". %3")
        .arg(QLatin1String(what), QDir::toNativeSeparators(fileName), reason);
}

QString saveFileSafely(const QString& fileName, std::string_view bytes)
{
    // Only a regular file is ever replaced; a failed write leaves the old file as it was.
    const FileSave saved = saveFileReplacing(fileName, bytes);
    if (saved.result == FileSave::Result::NotAFile)
        return QCoreApplication::translate(
                   "SafeSave", "Файл не сохранён: «%1» — не обычный файл (папка, канал или "
                               "устройство). Выберите другое имя.")
            .arg(QDir::toNativeSeparators(fileName));
    if (!saved.ok())
        return fileError("Cannot create file", fileName, saved.reason);
    return {};
}

} // namespace vantrel
