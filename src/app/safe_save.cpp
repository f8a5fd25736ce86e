#include "app/safe_save.h"

#include <QDir>
#include <QSaveFile>

namespace vantrel {

namespace {

// QSaveFile::commit() (Qt 6.4) reports success even when flushing its buffer failed, and
// renames a truncated file over the old one; so the file is written unbuffered. A write
// that stops short (a full disk, a size limit) reports no error either: writing the rest
// again fails at once and brings the system's reason with it.
bool writeAll(QSaveFile& file, std::string_view bytes)
{
    qint64 done = 0;
    while (done < qint64(bytes.size())) {
        const qint64 n = file.write(bytes.data() + done, qint64(bytes.size()) - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return file.flush();
}

} // namespace

QString fileError(const char* what, const QString& fileName, const QString& reason)
{
    return QString::fromLatin1("%1 \"%2\". %3")
        .arg(QLatin1String(what), QDir::toNativeSeparators(fileName), reason);
}

QString saveFileSafely(const QString& fileName, std::string_view bytes)
{
    // Written beside the old file and renamed over it at the end, so that a failed write
    // never leaves a half-written file in place of a good one.
    QSaveFile file(fileName);
    const bool saved = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                       writeAll(file, bytes) && file.commit();
    return saved ? QString() : fileError("Cannot create file", fileName, file.errorString());
}

} // namespace vantrel
