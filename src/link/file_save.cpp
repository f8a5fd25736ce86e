#include "link/file_save.h"

#include <QFileInfo>
#include <QSaveFile>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vantrel {

namespace {

// What stands under the name when it is no regular file (after symlinks), or nothing.
QString notAFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (info.isDir())
        return QStringLiteral("a folder");
#ifndef _WIN32
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISREG(st.st_mode))
            return {};
        if (S_ISFIFO(st.st_mode))
            return QStringLiteral("a FIFO");
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            return QStringLiteral("a device");
        if (S_ISSOCK(st.st_mode))
            return QStringLiteral("a socket");
        return QStringLiteral("a special file");
    }
#endif
    return info.isFile() ? QString() : QStringLiteral("a special file");
}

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

FileSave saveFileReplacing(const QString& path, std::string_view bytes)
{
    FileSave outcome;
    if (const QString what = notAFile(path); !what.isEmpty()) {
        outcome.result = FileSave::Result::NotAFile;
        outcome.reason = what;
        return outcome;
    }
    QSaveFile file(path);
    if (!(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && writeAll(file, bytes) &&
          file.commit())) {
        outcome.result = FileSave::Result::WriteFailed;
        outcome.reason = file.errorString();
    }
    return outcome;
}

} // namespace vantrel
