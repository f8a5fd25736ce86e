// A CFG save that the file system refuses: a full disk, a folder that cannot be written,
// a file that cannot be replaced. Each time the file already there must stay as it was,
// byte for byte, the error must be shown, nothing half-written may be left beside it, and
// once the fault is gone the next save must write the whole file.
//
// The tests run as root, to whom permission bits do not apply, so the faults are real
// mounts: a small tmpfs that is filled up or remounted read-only, and a read-only bind
// mount of the old file onto itself. Where mounting is not permitted the test is skipped.
#include "support/window_fixture.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using vantrel::testing::WindowFixture;

namespace {

// What the window saves for its default settings.
const QByteArray kDefaultFile =
    R"({"q7_emulation":"0","formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","","",""],)"
    R"("arguments":["b0 b1 b2 b3 b4 b5 b6 b7","","","",""],"no_card":"No Card\\r\\n"})"
    "\r\n";

// An older file, longer than the new one, so that a save that stops part-way or
// truncates in place shows.
const QByteArray kOldFile =
    R"({"q7_emulation":"1","formats":["old %d","E%02X","M%02X","H%02X","I%02X"],)"
    R"("arguments":["b0","b1","b2","b3","b4"],"no_card":"the old file, which must survive every failed save"})"
    "\r\n";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Fills the file system under `path` to its last byte.
void fill(const QString& path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray chunk(4096, 'x');
    while (filler.write(chunk) == chunk.size()) {
    }
    while (filler.write("x", 1) == 1) {
    }
}

// A small tmpfs on a folder of its own, unmounted however the test ends.
class SmallDisk
{
public:
    SmallDisk()
    {
        if (!dir_.isValid())
            return;
        if (::mount("tmpfs", path().toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0) {
            why_ = QStringLiteral("cannot mount a tmpfs: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk()
    {
        for (auto it = binds_.rbegin(); it != binds_.rend(); ++it)
            ::umount2(it->toLocal8Bit().constData(), MNT_DETACH);
        if (mounted_)
            ::umount2(path().toLocal8Bit().constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    bool setReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", path().toLocal8Bit().constData(), "tmpfs", flags, "size=64k") == 0;
    }
    // The file itself becomes a read-only mount: it can neither be written nor replaced.
    bool lockFile(const QString& file)
    {
        const QByteArray p = file.toLocal8Bit();
        if (::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        binds_ << file;
        return ::mount(nullptr, p.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }
    bool unlockFile(const QString& file)
    {
        binds_.removeAll(file);
        return ::umount2(file.toLocal8Bit().constData(), 0) == 0;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_ = QStringLiteral("no temporary folder");
    QStringList binds_;
};

} // namespace

class CfgSaveFaultsTest : public QObject
{
    Q_OBJECT
private slots:
    void faultKeepsTheOldFileAndNextSaveIsWhole_data()
    {
        // The reason shown: the system's own where it has one; Qt refuses a file it may not
        // replace before the system is asked, in words of its own.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full file system")
            << "full" << QString::fromLocal8Bit(std::strerror(ENOSPC));
        QTest::newRow("read-only folder") << "read-only folder"
                                          << "is not writable";
        QTest::newRow("read-only file") << "read-only file"
                                        << "is not writable";
    }
    void faultKeepsTheOldFileAndNextSaveIsWhole()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);

        SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        const QString target = disk.filePath("kept.CFG");
        QVERIFY(writeFile(target, kOldFile));
        QStringList expectedFiles{"kept.CFG"}; // sorted by name

        if (fault == "full") {
            fill(disk.filePath("filler"));
            expectedFiles.prepend("filler");
        } else if (fault == "read-only folder") {
            QVERIFY(disk.setReadOnly(true));
        } else {
            if (!disk.lockFile(target))
                QSKIP("cannot make a read-only bind mount of a file");
        }

        WindowFixture fx;
        fx.prompts->fileToSave = target;
        fx.control<QPushButton>("saveButton")->click();

        QCOMPARE(fx.prompts->errors.size(), 1);
        const QString shown = fx.prompts->errors.first();
        QVERIFY2(
            shown.startsWith("Cannot create file \"" + QDir::toNativeSeparators(target) + "\". "),
            qPrintable(shown));
        QVERIFY2(shown.endsWith(reason), qPrintable(shown));
        QCOMPARE(readAll(target), kOldFile);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 expectedFiles);

        // The fault goes away; the same save now replaces the old file whole.
        if (fault == "full")
            QVERIFY(QFile::remove(disk.filePath("filler")));
        else if (fault == "read-only folder")
            QVERIFY(disk.setReadOnly(false));
        else
            QVERIFY(disk.unlockFile(target));
        fx.control<QPushButton>("saveButton")->click();
        QCOMPARE(fx.prompts->errors.size(), 1);
        QCOMPARE(readAll(target), kDefaultFile);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.CFG"});
    }
};

QTEST_MAIN(CfgSaveFaultsTest)
#include "cfg_save_faults_test.moc"
