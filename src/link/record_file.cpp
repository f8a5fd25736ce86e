/*
 * Opens a record file for appending or reading and reads it back line by line. Both openers go
 * through openRecord(), which accepts a regular file only, so a link or a folder comes back as its
 * own result and the QFile stays unopened. Reading then takes the opened QFile to its end, handing
 * lines to one callback and reporting those too long for the buffer through another.
 */
#include "link/record_file.h"

#include <vector>

#ifdef _WIN32
#include <filesystem>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

RecordOpen failed(const QString& why)
{
    return {RecordOpen::Result::Failed, why};
}

#ifdef _WIN32

// Windows has no O_NOFOLLOW: the name is looked at just before it is opened.
RecordOpen openRecord(QFile& file, const QString& fileName, bool append)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(fileName.toStdWString(), ec);
    switch (status.type()) {
    case fs::file_type::symlink:
        return {RecordOpen::Result::IsALink, {}};
    case fs::file_type::directory:
        return {RecordOpen::Result::IsAFolder, {}};
    case fs::file_type::regular:
    // A missing name goes on to open(): appending creates the file, reading fails there.
    case fs::file_type::not_found:
        break;
    default:
        return {RecordOpen::Result::IsNotAFile, {}};
    }
    file.setFileName(fileName);
    if (!file.open(append ? QIODevice::ReadWrite | QIODevice::Append : QIODevice::ReadOnly))
        return failed(file.errorString());
    return {};
}

#else

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

RecordOpen notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return {RecordOpen::Result::IsAFolder, {}};
    if (S_ISFIFO(mode))
        return {RecordOpen::Result::IsAFifo, {}};
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return {RecordOpen::Result::IsADevice, {}};
    return {RecordOpen::Result::IsNotAFile, {}};
}

// Opened without following a link in the last component and without waiting: a FIFO with
// no reader fails at once (ENXIO) instead of blocking until one comes, one with a reader
// is refused once it is seen for what it is.
RecordOpen openRecord(QFile& file, const QString& fileName, bool append)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int flags =
        O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (append ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY);
    const int fd = ::open(path.constData(), flags, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return {RecordOpen::Result::IsALink, {}};
        if (error == ENXIO)
            return {RecordOpen::Result::IsAFifo, {}};
        // The append flags fail here on a folder; O_RDONLY opens one, and the S_ISREG test below
        // turns it away.
        if (error == EISDIR)
            return {RecordOpen::Result::IsAFolder, {}};
        return failed(systemWords(error));
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        // Kept before close(), which may set errno anew.
        const int error = errno;
        ::close(fd);
        return failed(systemWords(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular(info.st_mode);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A last line left without its break would run together with the next record. With 10 bytes
    // ending in 'x', the byte at offset 9 is read and O_APPEND puts the break at offset 10; an
    // empty file needs none.
    if (append && info.st_size > 0) {
        char last = '\n';
        const bool repaired = ::pread(fd, &last, 1, info.st_size - 1) == 1 &&
                              (last == '\n' || (::write(fd, "\n", 1) == 1 && ::fsync(fd) == 0));
        if (!repaired) {
            const int error = errno;
            ::close(fd);
            return failed(systemWords(error));
        }
    }
    const QIODevice::OpenMode mode =
        append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::ReadOnly;
    // Opened on the descriptor rather than the name, so the file checked is the one used. On
    // success the QFile owns the descriptor; if open() fails it is still this function's to close.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(file.errorString());
    }
    return {};
}

#endif

} // namespace

RecordOpen openRecordForAppend(QFile& file, const QString& fileName)
{
    return openRecord(file, fileName, true);
}

RecordOpen openRecordForReading(QFile& file, const QString& fileName)
{
    return openRecord(file, fileName, false);
}

bool readRecordLines(QFile& file, RecordReading& reading, QString* why)
{
    // Lines before a read error are already in `reading` when this returns false.
    return readRecordLines(
        file, [&reading](std::string_view line) { reading.addLine(line); },
        [&reading] { reading.addOverlongLine(); }, why);
}

bool readRecordLines(QFile& file, const std::function<void(std::string_view line)>& line,
                     const std::function<void()>& overlong, QString* why)
{
    // Room for the longest line kept, its line break and QIODevice's closing NUL.
    std::vector<char> buffer(kMaxRecordLineBytes + 2);
    const auto bufferSize = qint64(buffer.size());
    const auto readLine = [&]() { return file.readLine(buffer.data(), bufferSize); };
    for (;;) {
        qint64 n = readLine();
        if (n <= 0) {
            if (n < 0 && !file.atEnd()) {
                *why = file.errorString();
                return false;
            }
            return true;
        }
        // With a limit of 100 the buffer has 102 bytes and readLine() returns at most 101: 100 of
        // text and the break.
        const bool whole = buffer[std::size_t(n - 1)] == '\n';
        if (whole || file.atEnd()) {
            // The view points into the buffer, which the next readLine() overwrites; a callback
            // that keeps the line must copy it.
            line(std::string_view(buffer.data(), std::size_t(n - (whole ? 1 : 0))));
            continue;
        }
        // Longer than any record line: the rest of it is read past, a buffer at a time.
        while (n > 0 && buffer[std::size_t(n - 1)] != '\n')
            n = readLine();
        // Called once for the line, however many buffers it filled, and also when reading failed
        // midway.
        overlong();
        if (n < 0 && !file.atEnd()) {
            *why = file.errorString();
            return false;
        }
    }
}

} // namespace vantrel
