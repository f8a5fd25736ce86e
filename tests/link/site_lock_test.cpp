// One apply per site at a time: a second taker of a site's lock, in this process or another,
// is refused with who holds it; the system frees the lock of a holder killed with -9; a lock
// file that cannot be made is refused with the system's reason, and a file of another kind
// under its name is never written.
#include "link/site_lock.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;

// Lets the refusal kind be a column of the refusedUntouched table, since addColumn and QFETCH
// carry their values as Qt metatypes.
Q_DECLARE_METATYPE(SiteLockRefusal::Kind)

namespace {

// Set in the environment of the child this test starts: the record whose lock it holds.
constexpr char kHoldRecord[] = "SITE_LOCK_TEST_HOLD_RECORD";

// The two identities differ in run, user and host, so a refusal that names one of them cannot be
// mistaken for the other.
const RunIdentity kRun{"0123456789abcdef", "ana", "laptop-7", "1.4.0"};
const RunIdentity kChildRun{"fedcba9876543210", "omar", "bench-2", "1.4.0"};

// Only the record path is filled in: the tests tell sites apart by it alone, and the lock path
// they expect is that path with ".lock" added.
Site siteWithRecord(const QString& record)
{
    Site site;
    site.record = record.toStdString();
    return site;
}

// The child: takes the lock, says so on its output and holds it until it is killed or its
// input ends.
int holdLock(const QString& record)
{
    // The lock lives in this local, so it is held until the function returns or the process dies.
    // Exit code 3 without a line of output tells the parent that the lock was not had.
    auto taken = takeSiteLock(siteWithRecord(record), kChildRun);
    if (!std::holds_alternative<SiteLock>(taken))
        return 3;
    // Output to a pipe is buffered in full, so without the flush the parent would wait for this
    // line until its time-out.
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    // Blocks without using the processor. A parent that ends closes the pipe, which gives EOF
    // here, so the child does not outlive it.
    while (std::getchar() != EOF) {
    }
    return 0;
}

// A file that cannot be opened reads as empty, so comparing the result with text that is not empty
// fails for a missing file too.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Ways to make the lock file impossible to take: the first three spoil the folder it would stand
// in, the others put something else under its own name.
enum class Setup {
    ReadOnlyFolder,
    FolderIsAFile,
    NoSuchFolder,
    LockIsASymbolicLink,
    LockIsAnotherFile,
    LockIsAFifo,
    LockIsAFolder,
};

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template and must be
// used at global scope.
Q_DECLARE_METATYPE(Setup)

class SiteLockTest : public QObject
{
    Q_OBJECT
private slots:
    void oneHolderInOneProcess()
    {
        QTemporaryDir dir;
        const Site site = siteWithRecord(dir.filePath("site-record.jsonl"));
        QCOMPARE(siteLockPath(site), dir.filePath("site-record.jsonl.lock"));
        auto first = takeSiteLock(site, kRun);
        QVERIFY(std::holds_alternative<SiteLock>(first));

        // Asks under another identity, so the "ana" and "laptop-7" checked below can only come
        // from the first taker.
        const auto second = takeSiteLock(site, RunIdentity{"1111222233334444", "x", "y", "z"});
        QVERIFY(std::holds_alternative<SiteLockRefusal>(second));
        const SiteLockRefusal& refusal = std::get<SiteLockRefusal>(second);
        QCOMPARE(refusal.kind, SiteLockRefusal::Kind::HeldByAnother);
        QCOMPARE(refusal.path, siteLockPath(site));
        QCOMPARE(refusal.holder.pid, QCoreApplication::applicationPid());
        QCOMPARE(refusal.holder.user, QStringLiteral("ana"));
        QCOMPARE(refusal.holder.host, QStringLiteral("laptop-7"));
        QCOMPARE(refusal.holder.run, QStringLiteral("0123456789abcdef"));
        const QDateTime since = QDateTime::fromString(refusal.holder.since, Qt::ISODate);
        // The time must be written with its UTC mark: a text without one parses as local time and
        // fails here. The ten minutes checked next leave room for a slow machine.
        QVERIFY2(since.isValid() && since.timeSpec() == Qt::UTC, qPrintable(refusal.holder.since));
        QVERIFY(qAbs(since.secsTo(QDateTime::currentDateTimeUtc())) < 600);

        // A lock moved keeps holding; released, its file goes and the next taker has it.
        SiteLock held = std::get<SiteLock>(std::move(first));
        QVERIFY(std::holds_alternative<SiteLockRefusal>(takeSiteLock(site, kRun)));
        held.release();
        QVERIFY(!QFile::exists(siteLockPath(site)));
        {
            // Not released by hand: the end of the block destroys it, and the file must be gone
            // after that as well.
            const auto again = takeSiteLock(site, kRun);
            QVERIFY(std::holds_alternative<SiteLock>(again));
        }
        QVERIFY(!QFile::exists(siteLockPath(site)));
    }

    // Takers racing: never two holders at once, and every refusal says who holds it, however
    // the holders' taking, writing and removing their files interleave.
    void racingTakersNeverHoldTogether()
    {
        QTemporaryDir dir;
        const Site site = siteWithRecord(dir.filePath("site-record.jsonl"));
        std::atomic<int> holders{0};
        std::atomic<int> mostHolders{0};
        std::atomic<int> taken{0};
        std::atomic<int> unnamedRefusals{0};
        std::vector<std::thread> takers;
        takers.reserve(6);
        for (int t = 0; t < 6; ++t) {
            takers.emplace_back([&] {
                for (int i = 0; i < 300; ++i) {
                    // Each round's lock is destroyed at the end of the loop body, after `holders`
                    // has gone down. The count therefore never includes a taker whose lock is
                    // already free, and a count of 2 means a real overlap.
                    auto lock = takeSiteLock(site, kRun);
                    if (const auto* refusal = std::get_if<SiteLockRefusal>(&lock)) {
                        // Counted instead of checked on the spot, because a failing QVERIFY would
                        // only return from this lambda and the thread would end with the test
                        // going on.
                        if (refusal->kind != SiteLockRefusal::Kind::HeldByAnother ||
                            refusal->holder.pid == 0)
                            ++unnamedRefusals;
                        continue;
                    }
                    ++taken;
                    const int now = ++holders;
                    int most = mostHolders.load();
                    // Raises the maximum without losing another thread's higher value. With now 2
                    // and most 1 it stores 2; if another thread stored 2 first, the failed
                    // exchange reloads most as 2 and the loop ends.
                    while (now > most && !mostHolders.compare_exchange_weak(most, now)) {
                    }
                    // Held for a while, so that other takers meet it mid-way.
                    for (int y = 0; y < 100; ++y)
                        std::this_thread::yield();
                    --holders;
                }
            });
        }
        // The counters are locals captured by reference, so all threads must end before they are
        // read or go out of scope.
        for (std::thread& t : takers)
            t.join();
        // Exactly 1 also shows that the counting worked, as 0 would mean that no taker ever got
        // in.
        QCOMPARE(mostHolders.load(), 1);
        QVERIFY(taken.load() > 0);
        QCOMPARE(unnamedRefusals.load(), 0);
        QVERIFY(!QFile::exists(siteLockPath(site)));
    }

    void anotherProcessHoldsIt()
    {
        QTemporaryDir dir;
        const Site site = siteWithRecord(dir.filePath("site-record.jsonl"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the system environment, so the child still finds its libraries. The
        // variable makes main in the same executable hold the lock instead of running the tests.
        environment.insert(QString::fromLatin1(kHoldRecord), QString::fromStdString(site.record));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // Also ends when the child exits early, so a child that failed to take the lock fails the
        // next comparison at once and not after a minute.
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(child.readLine(), QByteArray("held\n"));

        const auto refused = takeSiteLock(site, kRun);
        QVERIFY(std::holds_alternative<SiteLockRefusal>(refused));
        const SiteLockHolder& holder = std::get<SiteLockRefusal>(refused).holder;
        QCOMPARE(holder.pid, child.processId());
        QCOMPARE(holder.user, QStringLiteral("omar"));
        QCOMPARE(holder.host, QStringLiteral("bench-2"));

        // Killed where it stands: its file stays, the system's lock goes with it.
        child.kill();
        // kill() does not wait, and the system frees the lock only when the process is gone, so
        // the next take must not come earlier.
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 60000);
        QVERIFY(QFile::exists(siteLockPath(site)));
        const auto after = takeSiteLock(site, kRun);
        QVERIFY(std::holds_alternative<SiteLock>(after));
        // The file left behind named "omar"; the new holder must have written itself over it.
        QVERIFY(contentOf(siteLockPath(site)).contains("\"user\":\"ana\""));
    }

    void refusedUntouched_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<SiteLockRefusal::Kind>("kind");
        // The errno whose text the refusal must carry; 0 stands for no text, as in the rows where
        // the file is refused for what it is.
        QTest::addColumn<int>("error");
        using K = SiteLockRefusal::Kind;
        QTest::newRow("read-only folder") << Setup::ReadOnlyFolder << K::CannotMake << EACCES;
        QTest::newRow("folder is a file") << Setup::FolderIsAFile << K::CannotMake << ENOTDIR;
        QTest::newRow("no such folder") << Setup::NoSuchFolder << K::CannotMake << ENOENT;
        QTest::newRow("lock file a symbolic link")
            << Setup::LockIsASymbolicLink << K::CannotMake << ELOOP;
        QTest::newRow("lock file a folder") << Setup::LockIsAFolder << K::CannotMake << EISDIR;
        QTest::newRow("lock file another file") << Setup::LockIsAnotherFile << K::NotALockFile << 0;
        // Nobody has the other end of the FIFO open, so a taker that waited for one would hang
        // here.
        QTest::newRow("lock file a FIFO") << Setup::LockIsAFifo << K::NotALockFile << 0;
    }

    void refusedUntouched()
    {
        QFETCH(Setup, setup);
        QFETCH(SiteLockRefusal::Kind, kind);
        QFETCH(int, error);
        QTemporaryDir dir;
        QString record = dir.filePath("site-record.jsonl");
        // Serves as the false folder, the target of the link and the source of the copy. Its
        // content is compared at the end of every row, so a write through the link would show.
        const QString elsewhere = dir.filePath("hall.json");
        const QByteArray settings = "{\"wiegand\":26}";
        {
            QFile file(elsewhere);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size());
        }
        switch (setup) {
        case Setup::ReadOnlyFolder:
            // Permission bits do not hold the superuser back, so the expected EACCES would not
            // come.
            if (::geteuid() == 0)
                QSKIP("the superuser writes into a read-only folder");
            QVERIFY(QDir().mkdir(dir.filePath("sealed")));
            record = dir.filePath("sealed/site-record.jsonl");
            QVERIFY(::chmod(QFile::encodeName(dir.filePath("sealed")).constData(), 0555) == 0);
            break;
        case Setup::FolderIsAFile:
            record = elsewhere + QStringLiteral("/site-record.jsonl");
            break;
        case Setup::NoSuchFolder:
            record = dir.filePath("gone/site-record.jsonl");
            break;
        case Setup::LockIsASymbolicLink:
            QVERIFY(QFile::link(elsewhere, record + QStringLiteral(".lock")));
            break;
        case Setup::LockIsAnotherFile:
            QVERIFY(QFile::copy(elsewhere, record + QStringLiteral(".lock")));
            break;
        case Setup::LockIsAFifo:
            QVERIFY(::mkfifo(QFile::encodeName(record + QStringLiteral(".lock")).constData(),
                             0644) == 0);
            break;
        case Setup::LockIsAFolder:
            QVERIFY(QDir().mkdir(record + QStringLiteral(".lock")));
            break;
        }
        const Site site = siteWithRecord(record);
        const auto taken = takeSiteLock(site, kRun);
        // Made writable again before the first check that can return, so that QTemporaryDir can
        // clear the folder whatever happened in it.
        if (setup == Setup::ReadOnlyFolder)
            ::chmod(QFile::encodeName(dir.filePath("sealed")).constData(), 0755);
        QVERIFY(std::holds_alternative<SiteLockRefusal>(taken));
        const SiteLockRefusal& refusal = std::get<SiteLockRefusal>(taken);
        QCOMPARE(refusal.kind, kind);
        QCOMPARE(refusal.path, record + QStringLiteral(".lock"));
        QCOMPARE(refusal.systemText, error ? systemText(error) : QString());
        QCOMPARE(contentOf(elsewhere), settings);
        if (setup == Setup::LockIsAnotherFile)
            QCOMPARE(contentOf(record + QStringLiteral(".lock")), settings);
    }
};

// Written by hand because the executable has two roles: with the variable set it is the child and
// never reaches the tests.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(kHoldRecord))
        return holdLock(qEnvironmentVariable(kHoldRecord));
    SiteLockTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "site_lock_test.moc"
