// The site's record log: the lines of doors that end together share one sync and are told
// written only once it has returned; a file that cannot take a line says the system's
// reason for each line it lost (a full 64 KiB file system, /dev/full) and nothing on
// stderr; a line cut by a full disk never glues itself to the next one; a record cut
// mid-line by a power failure is mended before the first new line; a FIFO nobody reads is
// refused at once instead of hanging, and a record is never written through a link.
#include "jobs/record_log.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

using vantrel::jobs::LineWritten;
using vantrel::jobs::RecordLog;

namespace {

QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}

// A record line of the length a door's line has (about 400 bytes), numbered.
std::string lineNumbered(int n)
{
    return "{\"door\":\"door-" + std::to_string(n) + "\",\"result\":\"" + std::string(380, 'x') +
           "\"}\n";
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tmpfs of `size` mounted on `dir`, unmounted when it goes; mounted() false where this
// process may not mount one.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString& dir, const char* size)
        : dir_(dir.toStdString()), mounted_(::mount("tmpfs", dir_.c_str(), "tmpfs", 0, size) == 0)
    {
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            ::umount(dir_.c_str());
    }
    bool mounted() const { return mounted_; }

private:
    std::string dir_;
    bool mounted_;
};

} // namespace

class RecordLogTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { g_messages.clear(); }

    // A hundred doors ending in one turn: one sync, and not one line told before it.
    void linesEndingTogetherShareOneSync()
    {
        QTemporaryDir dir;
        RecordLog log;
        QVERIFY(!log.open(dir.filePath("site.jsonl").toStdString()));
        std::vector<int> told;
        for (int n = 0; n < 100; ++n)
            log.append(lineNumbered(n), [&told, &log, n](const LineWritten& written) {
                QVERIFY(written.ok());
                QVERIFY(log.syncs() >= 1);
                told.push_back(n);
            });
        QVERIFY(told.empty());
        QTRY_COMPARE(told.size(), std::size_t(100));
        QCOMPARE(log.syncs(), 1);
        for (int n = 0; n < 100; ++n)
            QCOMPARE(told[std::size_t(n)], n);
        QCOMPARE(fileText(dir.filePath("site.jsonl")).count('\n'), 100);

        // Lines of later turns get syncs of their own.
        log.append(lineNumbered(100));
        log.finish();
        QCOMPARE(log.syncs(), 2);
        QCOMPARE(log.linesNotWritten(), 0);
    }

    void fullFileSystems_data()
    {
        QTest::addColumn<bool>("smallTmpfs");
        QTest::newRow("64 KiB tmpfs") << true;
        QTest::newRow("/dev/full") << false;
    }
    // Every line the file could not take is told so with the system's reason; the lines it
    // took stand whole, one to a line.
    void fullFileSystems()
    {
        QFETCH(bool, smallTmpfs);
        QTemporaryDir dir;
        SmallFileSystem tmpfs(dir.path(), "size=64k");
        if (smallTmpfs && !tmpfs.mounted())
            QSKIP("no tmpfs can be mounted here (mounting needs root)");
        const QString record =
            smallTmpfs ? dir.filePath("site.jsonl") : QStringLiteral("/dev/full");
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        RecordLog log;
        const std::error_code opened = log.open(record.toStdString());
        std::vector<LineWritten> told;
        for (int n = 0; n < 300; ++n)
            log.append(lineNumbered(n),
                       [&told](const LineWritten& written) { told.push_back(written); });
        log.finish();
        qInstallMessageHandler(previous);
        QVERIFY(!opened);
        QCOMPARE(told.size(), std::size_t(300));
        int written = 0;
        for (const LineWritten& line : told) {
            if (line.ok())
                ++written;
            else
                QCOMPARE(line.error.message(), std::string("No space left on device"));
        }
        QCOMPARE(log.linesNotWritten(), 300 - written);
        QCOMPARE(log.firstFailure().value(), ENOSPC);
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
        if (!smallTmpfs)
            return;
        // 64 KiB hold some of the 400-byte lines, not all; every line the file has is whole.
        QVERIFY(written > 50 && written < 300);
        const QList<QByteArray> lines = fileText(record).split('\n');
        int whole = 0;
        for (const QByteArray& line : lines)
            whole += line.startsWith("{\"door\"") && line.endsWith("\"}") ? 1 : 0;
        QCOMPARE(whole, written);
    }

    // A line the disk took only in part, then room made again: the next line starts on a
    // line of its own.
    void lineAfterACutLineStandsWhole()
    {
        QTemporaryDir dir;
        SmallFileSystem tmpfs(dir.path(), "size=12k");
        if (!tmpfs.mounted())
            QSKIP("no tmpfs can be mounted here (mounting needs root)");
        const QString record = dir.filePath("site.jsonl");
        {
            // Two of the three pages: the record has one page, which ends inside a line.
            QFile filler(dir.filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            QCOMPARE(filler.write(QByteArray(8192, 'f')), 8192);
        }
        RecordLog log;
        QVERIFY(!log.open(record.toStdString()));
        for (int n = 0; n < 20; ++n)
            log.append(lineNumbered(n));
        log.finish();
        const int whole = int(4096 / lineNumbered(0).size()); // 9 lines of 410 bytes
        QCOMPARE(log.linesNotWritten(), 20 - whole);
        QCOMPARE(fileText(record).size(), 4096);
        QVERIFY(QFile::remove(dir.filePath("filler")));
        bool lastOk = false;
        log.append(lineNumbered(99), [&](const LineWritten& w) { lastOk = w.ok(); });
        log.finish();
        QVERIFY(lastOk);
        const QList<QByteArray> lines = fileText(record).split('\n');
        // The whole lines, the cut one, line 99, and nothing after it.
        QCOMPARE(lines.size(), whole + 3);
        QCOMPARE(lines[whole + 1] + '\n', QByteArray::fromStdString(lineNumbered(99)));
    }

    void openings_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("absent") << QByteArray() << QByteArray("{\"n\":1}\n");
        QTest::newRow("whole lines")
            << QByteArray("{\"n\":0}\n") << QByteArray("{\"n\":0}\n{\"n\":1}\n");
        QTest::newRow("cut by a power failure")
            << QByteArray("{\"n\":0}\n{\"n\"") << QByteArray("{\"n\":0}\n{\"n\"\n{\"n\":1}\n");
    }
    void openings()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString record = dir.filePath("site.jsonl");
        if (!before.isEmpty()) {
            QFile file(record);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        {
            RecordLog log;
            QVERIFY(!log.open(record.toStdString()));
            log.append("{\"n\":1}\n");
        }
        QCOMPARE(fileText(record), after);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("a folder") << "folder" << EISDIR;
        QTest::newRow("a FIFO nobody reads") << "fifo" << ENXIO;
        QTest::newRow("in a folder that is not there") << "missing" << ENOENT;
        QTest::newRow("a symbolic link") << "link" << ELOOP;
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QTemporaryDir dir;
        QString record = dir.filePath("record");
        if (kind == "folder")
            QVERIFY(QDir(dir.path()).mkdir("record"));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(record.toLocal8Bit().constData(), 0600), 0);
        else if (kind == "link")
            QVERIFY(QFile::link(dir.filePath("elsewhere.jsonl"), record));
        else
            record = dir.filePath("missing/record");
        RecordLog log;
        QCOMPARE(log.open(record.toStdString()).value(), error);
    }
};

QTEST_GUILESS_MAIN(RecordLogTest)
#include "record_log_test.moc"
