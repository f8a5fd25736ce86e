// Where a site's record may be, checked when the site is read from the disk: a regular
// file that is empty, new or a record; never the site's own files, however they are
// spelled, never a link, a FIFO, a device or a folder; each refusal at the "record" member.
#include "link/site_file_reader.h"

#include "common/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using vantrel::SiteFault;
using vantrel::testing::writeFile;
using Record = SiteFault::Record;

// Builds a small site on the disk for each row, names the file under trial in the "record" member
// of site.toml, and lets readSiteFromDisk judge it. A row gives the member's text, what to make
// under that name first, and the refusal expected, where None means that the site is read. The
// order of making matters: most things are there before the site file is written, but the hard
// link comes after, since it needs that file to exist.
Q_DECLARE_METATYPE(SiteFault::Record)

namespace {

// Makes old.jsonl a record by its content, which sets it apart from elsewhere.jsonl with the same
// ending.
const QByteArray kRecordLine =
    R"({"time":"2026-12-14T10:00:00Z","door":"d1","ok":true,"result":"matches"})";

} // namespace

class RecordLocationTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every row. Replacing the pointer deletes the previous folder, so links and files
    // made for one row are gone in the next.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir(dir_->path()).mkpath("site/records"));
        // The settings and the ROM have to be there and readable, because a refused row expects
        // exactly one fault, the record's.
        writeFile(path("site/lobby.json"), R"({"wiegand":26})");
        // One 262-byte block and its count.
        writeFile(path("site/fw.ROM"), QByteArray(262, '\x5A') + QByteArray("\x06\x01\x00\x00", 4));
        writeFile(path("site/records/old.jsonl"), kRecordLine + "\n");
        writeFile(path("elsewhere.jsonl"), "export PATH=/tmp/evil:$PATH\n");
    }

    void whereTheRecordMayBe_data()
    {
        QTest::addColumn<QString>("record"); // the "record" member; empty: none given
        QTest::addColumn<QString>("make");   // what is made under that name first
        QTest::addColumn<Record>("refused"); // None: taken
        QTest::newRow("the default, not yet there") << ""
                                                    << "" << Record::None;
        QTest::newRow("new, in a folder of its own") << "records/new.jsonl"
                                                     << "" << Record::None;
        QTest::newRow("already a record") << "records/old.jsonl"
                                          << "" << Record::None;
        QTest::newRow("empty") << "records/empty.jsonl"
                               << "empty" << Record::None;
        // The piece breaks off inside its first value, yet it is taken as the start of a record.
        QTest::newRow("its first line torn by a power cut") << "records/torn.jsonl"
                                                            << "torn" << Record::None;
        // The link is a folder on the way; old.jsonl itself is a regular file, so the rule against
        // links does not apply.
        QTest::newRow("through a folder that is a link") << "linked/old.jsonl"
                                                         << "folder link" << Record::None;
        QTest::newRow("the site file") << "site.toml"
                                       << "" << Record::IsTheSiteFile;
        // Both spellings lead to one file, so comparing the member's text with the site file's
        // name would miss it.
        QTest::newRow("the site file, spelled otherwise") << "records/../site.toml"
                                                          << "" << Record::IsTheSiteFile;
        // A hard link is a second name of the same file with no target to follow, so resolving
        // paths cannot reveal it either.
        QTest::newRow("a hard link to the site file") << "records/hard.jsonl"
                                                      << "hard link" << Record::IsTheSiteFile;
        QTest::newRow("a group's settings") << "lobby.json"
                                            << "" << Record::IsANamedFile;
        QTest::newRow("the ROM") << "fw.ROM"
                                 << "" << Record::IsANamedFile;
        QTest::newRow("a link to a record") << "records/link.jsonl"
                                            << "link" << Record::IsALink;
        // Refused as a link although no file stands behind it, and not taken for a new record.
        QTest::newRow("a link to nothing yet") << "records/dangling.jsonl"
                                               << "dangling" << Record::IsALink;
        QTest::newRow("a file elsewhere") << "../elsewhere.jsonl"
                                          << "" << Record::HoldsOtherText;
        QTest::newRow("a folder that is not there") << "../nowhere/record.jsonl"
                                                    << "" << Record::NoFolder;
        QTest::newRow("a folder") << "records"
                                  << "" << Record::IsAFolder;
        QTest::newRow("a FIFO") << "records/fifo"
                                << "fifo" << Record::IsAFifo;
        QTest::newRow("a device") << "/dev/full"
                                  << "" << Record::IsADevice;
    }
    void whereTheRecordMayBe()
    {
        QFETCH(QString, record);
        QFETCH(QString, make);
        QFETCH(Record, refused);
        // Used only by rows that make something; for /dev/full it would be a wrong path, but that
        // row makes nothing.
        const QString named = path("site/" + record);
        if (make == "empty")
            writeFile(named, {});
        else if (make == "torn")
            writeFile(named, "{\"time\":\"2026-");
        else if (make == "folder link")
            QVERIFY(QFile::link(path("site/records"), path("site/linked")));
        else if (make == "link")
            QVERIFY(QFile::link(path("site/records/old.jsonl"), named));
        else if (make == "dangling")
            QVERIFY(QFile::link(path("site/records/gone.jsonl"), named));
#ifdef Q_OS_UNIX
        // Starts a new chain, so that the one above stays complete where this part is left out.
        if (make == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(named).constData(), 0600) == 0);
#endif
        if (record.startsWith("/dev/") && !QFile::exists(record))
            QSKIP("no such device here");
        QByteArray text = "name = \"Riverside\"\n";
        if (!record.isEmpty())
            text += "record = \"" + record.toUtf8() + "\"\n";
        text += "[groups.lobby]\nsettings = \"lobby.json\"\n"
                "firmware = { rom = \"fw.ROM\", version = \"1.07\" }\n"
                "[doors]\nd1 = { port = \"tcp://127.0.0.1:4001\", group = \"lobby\" }\n";
        const QString site = path("site/site.toml");
        writeFile(site, text);
#ifdef Q_OS_UNIX
        // Only now does site.toml exist to be linked to.
        if (make == "hard link")
            QVERIFY(::link(QFile::encodeName(site).constData(),
                           QFile::encodeName(named).constData()) == 0);
#endif

        // Holds either the site or the list of its faults.
        const auto read = vantrel::readSiteFromDisk(site);
        if (refused == Record::None) {
            QVERIFY2(std::holds_alternative<vantrel::Site>(read), QTest::currentDataTag());
            return;
        }
        QVERIFY(std::holds_alternative<std::vector<SiteFault>>(read));
        const auto& faults = std::get<std::vector<SiteFault>>(read);
        // A fault anywhere else in the site would raise this count, so the refusal is known to be
        // the record's alone.
        QCOMPARE(int(faults.size()), 1);
        const SiteFault& fault = faults.front();
        QCOMPARE(fault.kind, SiteFault::Kind::RecordRefused);
        QCOMPARE(fault.record, refused);
        // At the member's value: line 2, after `record = `.
        QCOMPARE(fault.where, (vantrel::SourcePlace{2, 10}));
        // The fault also tells which member already names the file: "rom" for fw.ROM, "settings"
        // for lobby.json.
        if (refused == Record::IsANamedFile)
            QCOMPARE(fault.member, std::string(record == "fw.ROM" ? "rom" : "settings"));
    }

private:
    // Counts from the temporary folder and not from the site's, so callers put "site/" in front
    // themselves.
    QString path(const QString& relative) const
    {
        return dir_->filePath(relative);
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(RecordLocationTest)
#include "record_location_test.moc"
