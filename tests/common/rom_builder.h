#pragma once
// ROM files as the upload reads them: a payload closed by its four-byte count. Shared by
// the upload's own tests and the window's firmware tests so that both build the same file
// layout the same way.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace vantrel::testing {

// The count closing a ROM file, least significant byte first.
inline QByteArray countField(quint32 n)
{
    QByteArray c;
    for (int i = 0; i < 4; ++i)
        c += char((n >> (8 * i)) & 0xFF);
    return c;
}

// Byte i is (i * step + first) % modulus. The callers choose the numbers so that the
// payload holds 0xC0 and 0xDB, the bytes the framing has to escape.
inline QByteArray patternedPayload(int size, int step, int first, int modulus)
{
    QByteArray p;
    for (int i = 0; i < size; ++i)
        p += char((i * step + first) % modulus);
    return p;
}

// Every file gets a name of its own: the upload is given a path, and a reused name could
// hide a test reading an earlier test's file.
class RomFolder
{
public:
    QString write(const QByteArray& bytes)
    {
        QString path = dir_.filePath(QStringLiteral("fw%1.ROM").arg(++serial_));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the ROM fixture");
        return path;
    }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    int serial_ = 0;
};

} // namespace vantrel::testing
