// A site read from the disk names itself and its group's files by SHA-256, taken of the bytes
// that were read: a record line then tells which site a door was judged against, its
// included files too.
#include "link/site_file_reader.h"

#include <QDir>
#include <QtTest>

using namespace vantrel;

namespace {

const QByteArray kSite = "name = \"Annex\"\n"
                         "\n"
                         "[groups.hall]\n"
                         "settings = \"hall.json\"\n"
                         "firmware = { rom = \"hall.ROM\", version = \"1.07\" }\n"
                         "\n"
                         "[doors]\n"
                         "hall-1 = { port = \"tcp://127.0.0.1:4001\", group = \"hall\" }\n";
const QByteArray kSettings = "{\"wiegand\":26}";

// One 262-byte block and its length.
QByteArray romFile()
{
    return QByteArray(262, '\x5A') + QByteArray("\x06\x01\x00\x00", 4);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class SiteFileReaderTest : public QObject
{
    Q_OBJECT
private slots:
    void digestsOfTheFilesAsRead()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeFile(dir.filePath("annex.toml"), kSite));
        QVERIFY(writeFile(dir.filePath("hall.json"), kSettings));
        QVERIFY(writeFile(dir.filePath("hall.ROM"), romFile()));
        auto read = readSiteFromDisk(dir.filePath("annex.toml"));
        QVERIFY(std::holds_alternative<Site>(read));
        const Site& site = std::get<Site>(read);
        // As sha256sum prints them for these very files.
        QCOMPARE(site.sha256,
                 std::string("650ea9a8b7e9408d05ee8240c55a8d7e6ba9adc45d4a7fd1245e150f8ea9c8f6"));
        const SiteGroup* hall = site.group("hall");
        QVERIFY(hall && hall->firmware);
        QCOMPARE(hall->settingsSha256,
                 std::string("3ee7484a72877ab9cf9b59f342621a5f040e02736b06b2b9f790966bfb1759ca"));
        QCOMPARE(hall->firmware->imageSha256,
                 std::string("9e4fc3a339214d67723c5822a7b222342332fd2d623e2ae2d28f44a74eaf663a"));
    }

    // A site over several files is judged by all of them: the digest of what sha256sum
    // prints for them in the order read, named from the site's folder, so that
    // `sha256sum campus.toml wings/a.toml wings/b.toml | sha256sum` gives it again.
    void digestOfASiteOverIncludes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid() && QDir(dir.path()).mkpath("wings"));
        QVERIFY(
            writeFile(dir.filePath("campus.toml"),
                      "include = [\"wings/*.toml\"]\n[groups.hall]\nsettings = \"hall.json\"\n"));
        QVERIFY(
            writeFile(dir.filePath("wings/b.toml"),
                      "[doors]\nhall-2 = { port = \"tcp://127.0.0.1:4002\", group = \"hall\" }\n"));
        QVERIFY(
            writeFile(dir.filePath("wings/a.toml"),
                      "[doors]\nhall-1 = { port = \"tcp://127.0.0.1:4001\", group = \"hall\" }\n"));
        QVERIFY(writeFile(dir.filePath("hall.json"), kSettings));
        auto read = readSiteFromDisk(dir.filePath("campus.toml"));
        QVERIFY(std::holds_alternative<Site>(read));
        const Site& site = std::get<Site>(read);
        QCOMPARE(int(site.sources.size()), 3);
        QCOMPARE(site.sha256,
                 std::string("b9a0c540dbfc5c1ca5a7a1ff104b5e9860c4ad366515df7cca96befbaad8c81a"));
    }
};

QTEST_GUILESS_MAIN(SiteFileReaderTest)
#include "site_file_reader_test.moc"
