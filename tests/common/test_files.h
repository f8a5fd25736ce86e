#pragma once
// Files a test lays out on the disk (a site, its settings, its record) and reads back.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

namespace vantrel::testing {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What the file holds; "(unreadable)" when it cannot be read.
inline QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace vantrel::testing
