// What the guides show a command printing is what it prints, for the commands that need no
// reader: the command after "$ " in a ```text block is run as written in a folder holding the
// files it names, and the lines after it, up to the next "$ ", are its output.
#include "cli/support/cli_process.h"
#include "cli/support/guide_blocks.h"
#include "common/site_files_in_memory.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using vantrel::testing::GuideBlock;

namespace {

// The lines a guide shows after "$ COMMAND"; none when it shows no such command.
QStringList shownOutput(const QString& guide, const QString& command)
{
    for (const GuideBlock& block : vantrel::testing::guideBlocks(guide)) {
        if (block.language != QStringLiteral("text"))
            continue;
        const QStringList lines = block.text.split('\n', Qt::SkipEmptyParts);
        const qsizetype at = lines.indexOf(QStringLiteral("$ ") + command);
        if (at < 0)
            continue;
        QStringList output;
        for (qsizetype i = at + 1; i < lines.size() && !lines[i].startsWith(QStringLiteral("$ "));
             ++i)
            output << lines[i];
        return output;
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The campus of docs/examples with what it cannot carry: its ROM, and a certificate with
// its key (the technician's, also standing for the site's CA).
bool campusFolder(const QString& folder, QString* why)
{
    const QString examples =
        vantrel::testing::sourceDir() + QStringLiteral("/docs/examples/campus-200");
    QDirIterator it(examples, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        QFile file(from);
        if (!file.open(QIODevice::ReadOnly) ||
            !writeFile(folder + from.mid(examples.size()), file.readAll()))
            return *why = from, false;
    }
    if (!writeFile(folder + QStringLiteral("/VR7-1.08.ROM"),
                   QByteArray::fromStdString(vantrel::testing::smallRom())))
        return *why = QStringLiteral("the ROM"), false;
    QDir().mkpath(folder + QStringLiteral("/certs"));
    QProcess openssl;
    openssl.setWorkingDirectory(folder + QStringLiteral("/certs"));
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "tech.key", "-out",
                   "tech.crt", "-days", "30", "-subj", "/CN=technician"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return *why = QString::fromLocal8Bit(openssl.readAll()), false;
    QFile::setPermissions(folder + QStringLiteral("/certs/tech.key"),
                          QFile::ReadOwner | QFile::WriteOwner);
    return QFile::copy(folder + QStringLiteral("/certs/tech.crt"),
                       folder + QStringLiteral("/certs/site-ca.crt")) ||
           (*why = QStringLiteral("the CA certificate"), false);
}

// A ROM file whose image is `imageBytes` long, the length field after it.
QByteArray romOf(int imageBytes)
{
    const QByteArray image = vantrel::testing::patternedPayload(imageBytes, 7, 1, 251);
    return image + vantrel::testing::countField(quint32(imageBytes + 4));
}

} // namespace

class GuideOutputsTest : public QObject
{
    Q_OBJECT
private slots:
    void outputIsAsShown_data()
    {
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("folder"); // what the folder it runs in holds
        QTest::newRow("the ROM file checked") << "docs/firmware.md"
                                              << "vantrel-cli flash --check VR7-1.07.ROM"
                                              << "rom";
        QTest::newRow("the campus's doors") << "docs/sites.md"
                                            << "vantrel-cli doors --site campus.toml | head -4"
                                            << "campus";
    }

    void outputIsAsShown()
    {
        QFETCH(QString, guide);
        QFETCH(QString, command);
        QFETCH(QString, folder);
        const QStringList shown = shownOutput(guide, command);
        QVERIFY2(!shown.isEmpty(), qPrintable(guide + " shows no output of " + command));

        QTemporaryDir dir;
        if (folder == QStringLiteral("rom")) {
            QVERIFY(writeFile(dir.filePath(QStringLiteral("VR7-1.07.ROM")), romOf(29878)));
        } else {
            if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
                QSKIP("no openssl to make the campus's certificates");
            QString why;
            QVERIFY2(campusFolder(dir.path(), &why), qPrintable(why));
        }
        const auto run = vantrel::testing::runShell(command, dir.path());
        QCOMPARE(QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts), shown);
    }
};

QTEST_GUILESS_MAIN(GuideOutputsTest)
#include "guide_outputs_test.moc"
