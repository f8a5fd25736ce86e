// The site's record opened on the disk: appended to only as a regular file (a link, a FIFO,
// a device or a folder under its name refused at the open, without waiting), a torn last
// line closed first; and read line by line to its end, however large.
#include "link/record_file.h"

#include "common/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using vantrel::RecordOpen;
using vantrel::RecordReading;
using vantrel::testing::fileContents;
using Result = RecordOpen::Result;

// Puts record files, and things that only pass for them, into a temporary folder and opens them
// with openRecordForAppend and openRecordForReading. The append tests compare the bytes left on
// the disk; the reading tests pass the open file to readRecordLines and look at what the
// RecordReading gathered. All tests share one folder for the whole run, so each uses file names of
// its own.
Q_DECLARE_METATYPE(RecordOpen::Result)

namespace {

// Holds no line break; the tests add it where they want the line closed.
const QByteArray kLine =
    R"({"time":"2026-12-14T10:00:00Z","door":"d1","ok":true,"result":"matches","matches":true})";

// The door is named d1 like the one in the record lines, so states().front() is the state those
// lines change.
vantrel::Site oneDoor()
{
    vantrel::Site site;
    site.doors.push_back({"d1", "/dev/ttyUSB0", "g", "/dev/ttyUSB0", {}, {}, {}});
    return site;
}

// A refused open puts its result number into `why`; after a good open, readRecordLines is given
// `why` instead.
bool readWhole(const QString& path, RecordReading& reading, QString* why)
{
    QFile file;
    const RecordOpen opened = vantrel::openRecordForReading(file, path);
    if (!opened.ok()) {
        *why = QStringLiteral("not opened: %1").arg(int(opened.result));
        return false;
    }
    return vantrel::readRecordLines(file, reading, why);
}

} // namespace

class RecordFileTest : public QObject
{
    Q_OBJECT
private slots:
    // If this fails, Qt Test runs none of the other tests, so they can rely on the folder.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void appendsToARegularFile_data()
    {
        QTest::addColumn<QByteArray>("before"); // "(none)": no file yet
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("a new record") << QByteArray("(none)") << kLine + "\n";
        QTest::newRow("an empty one") << QByteArray() << kLine + "\n";
        QTest::newRow("a record") << kLine + "\n" << kLine + "\n" + kLine + "\n";
        // The torn piece is not removed: it gets a line break of its own, and the new line starts
        // after it. Without that break the two would run together into one unreadable line.
        QTest::newRow("one torn by a power cut")
            << kLine + "\n{\"time\":\"2026-" << kLine + "\n{\"time\":\"2026-\n" + kLine + "\n";
    }
    void appendsToARegularFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // The row's name serves as the file name, so no row finds the file of another.
        const QString path = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()));
        // Keeps a missing file apart from an empty one: empty bytes still create the file here.
        if (before != "(none)") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(before) == before.size());
        }
        QFile file;
        const RecordOpen opened = vantrel::openRecordForAppend(file, path);
        QVERIFY2(opened.ok(), qPrintable(opened.systemText));
        // The flush counts as well, since write() may only fill QFile's buffer and a failing disk
        // would show later.
        QVERIFY(file.write(kLine + "\n") == kLine.size() + 1 && file.flush());
        file.close();
        QCOMPARE(fileContents(path), after);
    }

#ifdef Q_OS_UNIX
    // Whatever takes the record's name after the site was checked is refused at the open,
    // at once, and left as it was.
    void refusesAnythingButARegularFile_data()
    {
        // Says what to make and also names it in the folder; with a leading slash it is a path
        // used as it stands.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Result>("expected");
        QTest::newRow("a link to a record") << "link" << Result::IsALink;
        QTest::newRow("a link to nothing") << "dangling" << Result::IsALink;
        QTest::newRow("a FIFO nobody reads") << "fifo" << Result::IsAFifo;
        // With a reader there, opening the FIFO for writing would succeed at once, so the refusal
        // cannot rest on a failing or waiting open.
        QTest::newRow("a FIFO being read") << "read fifo" << Result::IsAFifo;
        QTest::newRow("a device") << "/dev/full" << Result::IsADevice;
        QTest::newRow("a folder") << "folder" << Result::IsAFolder;
    }
    void refusesAnythingButARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(Result, expected);
        const QString target = dir_.filePath("target.jsonl");
        QFile t(target);
        // Opening for writing empties the file, so every row starts with the same target.
        QVERIFY(t.open(QIODevice::WriteOnly) && t.write(kLine + "\n") > 0);
        t.close();
        QString path = kind.startsWith('/') ? kind : dir_.filePath(kind);
        int reader = -1;
        if (kind == "link")
            QVERIFY(QFile::link(target, path));
        else if (kind == "dangling")
            QVERIFY(QFile::link(dir_.filePath("gone.jsonl"), path));
        else if (kind.endsWith("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (kind == "folder")
            QVERIFY(QDir(dir_.path()).mkdir(kind));
        else if (!QFile::exists(kind))
            QSKIP("no /dev/full here");
        // Without O_NONBLOCK this open would wait for a writer that never comes.
        if (kind == "read fifo")
            reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        for (bool append : {true, false}) {
            QFile file;
            const RecordOpen opened = append ? vantrel::openRecordForAppend(file, path)
                                             : vantrel::openRecordForReading(file, path);
            QCOMPARE(opened.result, expected);
            QVERIFY(!file.isOpen());
        }
        if (reader >= 0)
            ::close(reader);
        // Nothing was appended through the link, and below, the link to nothing did not get its
        // target created.
        QCOMPARE(fileContents(target), kLine + "\n");
        QVERIFY(!QFile::exists(dir_.filePath("gone.jsonl")));
    }
#endif

    void readsLineByLine()
    {
        const QString path = dir_.filePath("lines.jsonl");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kLine + "\n");
        f.write(QByteArray(int(vantrel::kMaxRecordLineBytes) + 10, 'x') + "\n");
        // Exactly at the limit and all blanks: it is not counted as skipped, so the limit itself
        // is still allowed.
        f.write(QByteArray(int(vantrel::kMaxRecordLineBytes), ' ') + "\n");
        f.write(R"({"time":"2026-12-14T11:00:00Z","door":"d1","ok":false,"result":"cannot open"})");
        f.close();
        RecordReading reading(oneDoor());
        QString why;
        QVERIFY2(readWhole(path, reading, &why), qPrintable(why));
        QCOMPARE(reading.skippedCount(), std::int64_t(1));
        QCOMPARE(reading.skipped().front().line, std::int64_t(2));
        QCOMPARE(reading.skipped().front().fault.kind, vantrel::RecordLineFault::Kind::TooLong);
        // The last line, without its line break, is the door's latest.
        QCOMPARE(reading.states().front().lastResult, std::string("cannot open"));
    }

    // A record past 512 MiB, once the limit of its reading, is read to its newest line.
    void readsARecordOfAnySize()
    {
        const QString path = dir_.filePath("large.jsonl");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kLine + "\n");
        // A hole in the file: 600 MiB of zeros that take no room on the disk.
        QVERIFY(f.seek(qint64{600} << 20));
        f.write("\n");
        f.write(R"({"time":"2026-12-14T12:00:00Z","door":"d1","ok":true,"result":"newest"})"
                "\n");
        f.close();
        RecordReading reading(oneDoor());
        QString why;
        QVERIFY2(readWhole(path, reading, &why), qPrintable(why));
        QCOMPARE(reading.states().front().lastResult, std::string("newest"));
        QCOMPARE(reading.skippedCount(), std::int64_t(1));
        QCOMPARE(reading.skipped().front().line, std::int64_t(2));
        QFile::remove(path);
    }

private:
    // Made once with the test object and removed, with all it holds, when that object goes.
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(RecordFileTest)
#include "record_file_test.moc"
