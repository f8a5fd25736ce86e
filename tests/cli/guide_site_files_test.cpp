// Every site file and settings file the guides show, read by the tool's own readers: a guide
// whose example the tool would refuse fails here, with the fault in the tool's words.
//
// A TOML block names its file on its first line ("# wings/east.toml: what it is"); the
// blocks of one "## " section are the files of one site folder, and each block that no
// earlier one includes is a site file of its own. A block named under a folder of
// docs/examples is shown from that folder: it must be the file there, byte for byte, and the
// folder's other files belong to the site. Settings, ROM and credentials files a block names
// but does not show stand in as a small valid file of their kind (site_files_in_memory.h).
#include "cli/support/guide_blocks.h"
#include "common/site_files_in_memory.h"
#include "core/settings_file.h"
#include "core/site.h"
#include "texts/site_texts.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <map>

using namespace vantrel;
using vantrel::testing::GuideBlock;

namespace {

constexpr auto kFolder = "/guide/";

using Files = testing::FilesInMemory;

QString examplesDir()
{
    return testing::sourceDir() + QStringLiteral("/docs/examples/");
}

// "# wings/east.toml: its paths start in wings/" names wings/east.toml.
QString fileNameOf(const GuideBlock& block)
{
    const QString first = block.text.section('\n', 0, 0);
    if (!first.startsWith(QStringLiteral("# ")))
        return {};
    return first.mid(2).section(':', 0, 0).section(' ', 0, 0);
}

// The example folder a block's file lies in, when it names one.
QString exampleFolderOf(const QString& fileName)
{
    QString folder = fileName.section('/', 0, 0);
    if (fileName.contains('/') && QFileInfo(examplesDir() + folder).isDir())
        return folder;
    return {};
}

void addExampleFolder(const QString& folder, Files& files)
{
    QDirIterator it(examplesDir() + folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files[kFolder + path.mid(examplesDir().size()).toStdString()] =
                file.readAll().toStdString();
    }
}

struct SiteExample
{
    QString place; // the guide and line of its block
    std::string siteFile;
    Files files;
    QStringList mismatches; // blocks that are not the example file they name
};

std::variant<Site, std::vector<SiteFault>> readExample(const SiteExample& example)
{
    return ReadSite(example.files.at(example.siteFile), example.siteFile,
                    testing::siteFilesInMemory(example.files));
}

// The site files of the guides' sections, each with the files it may read: every block of
// a section that no earlier block of it includes.
std::vector<SiteExample> siteExamples()
{
    std::map<QString, std::vector<GuideBlock>> bySection;
    std::vector<QString> order;
    for (const GuideBlock& block : testing::allGuideBlocks()) {
        if (block.language != QStringLiteral("toml"))
            continue;
        const QString key = block.guide + QStringLiteral(" / ") + block.section;
        if (!bySection.count(key))
            order.push_back(key);
        bySection[key].push_back(block);
    }
    std::vector<SiteExample> examples;
    for (const QString& key : order) {
        SiteExample section;
        std::vector<std::pair<QString, std::string>> named; // place, path
        for (const GuideBlock& block : bySection[key]) {
            const QString name = fileNameOf(block);
            const std::string path = kFolder + name.toStdString();
            if (const QString folder = exampleFolderOf(name); !folder.isEmpty()) {
                addExampleFolder(folder, section.files);
                if (section.files[path] != block.text.toStdString())
                    section.mismatches
                        << block.place() + QStringLiteral(": not as docs/examples/") + name;
            }
            section.files[path] = block.text.toStdString();
            named.emplace_back(block.place(), name.isEmpty() ? std::string() : path);
        }
        std::set<std::string> included;
        for (const auto& [place, path] : named) {
            if (included.count(path))
                continue;
            SiteExample example = section;
            example.place = place;
            example.siteFile = path;
            if (!path.empty())
                if (const auto read = readExample(example);
                    const Site* site = std::get_if<Site>(&read))
                    for (const SiteSourceFile& source : site->sources)
                        included.insert(source.path);
            examples.push_back(std::move(example));
        }
    }
    return examples;
}

QString faultsOf(const std::vector<SiteFault>& faults, const std::string& siteFile)
{
    QStringList lines;
    for (const SiteFault& fault : faults)
        lines << texts::siteFaultAt(
            QString::fromStdString(fault.where.file.empty() ? siteFile : fault.where.file), fault);
    return lines.join('\n');
}

} // namespace

class GuideSiteFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void siteFileReads_data()
    {
        QTest::addColumn<int>("index");
        const auto examples = siteExamples();
        for (int i = 0; i < int(examples.size()); ++i)
            QTest::newRow(qPrintable(examples[i].place)) << i;
    }

    // Each block that is a site file of its own reads as a site (one that another block
    // includes has been read with it).
    void siteFileReads()
    {
        QFETCH(int, index);
        const SiteExample example = siteExamples().at(index);
        QVERIFY2(!example.siteFile.empty(),
                 "a site file example names its file on its first line (# NAME.toml: ...)");
        QVERIFY2(example.mismatches.isEmpty(), qPrintable(example.mismatches.join('\n')));
        const auto read = readExample(example);
        if (const auto* faults = std::get_if<std::vector<SiteFault>>(&read))
            QFAIL(qPrintable(faultsOf(*faults, example.siteFile)));
    }

    // The campus the site guide takes from its first file to the hand-over: the doors it
    // counts, in the order its batches are described in.
    void campusOfTwoHundredDoors()
    {
        Files files;
        addExampleFolder(QStringLiteral("campus-200"), files);
        const std::string top = std::string(kFolder) + "campus-200/campus.toml";
        QVERIFY(files.count(top));
        const auto read = ReadSite(files.at(top), top, testing::siteFilesInMemory(files));
        if (const auto* faults = std::get_if<std::vector<SiteFault>>(&read))
            QFAIL(qPrintable(faultsOf(*faults, top)));
        const Site& site = std::get<Site>(read);
        QCOMPARE(int(site.doors.size()), 200);
        QCOMPARE(site.doors.front().name, std::string("a-lobby-01"));
        QCOMPARE(site.doors[1].name, std::string("a-lobby-02"));
        QCOMPARE(site.doors[20].name, std::string("a-117"));
        QCOMPARE(site.doors.back().name, std::string("garage-08"));
    }

    // The fault the site guide shows for a slip in its first file is the one the tool gives.
    void shownFaultIsTheToolsOwn()
    {
        const auto examples = siteExamples();
        const auto first = std::find_if(examples.begin(), examples.end(), [](const auto& e) {
            return e.siteFile == std::string(kFolder) + "riverside.toml";
        });
        QVERIFY(first != examples.end());
        SiteExample slipped = *first;
        std::string& text = slipped.files.at(slipped.siteFile);
        const std::string door =
            R"(lobby-west  = { port = "rfc2217+tls://gw-east:7005", group = "lobby" })";
        const auto at = text.find(door);
        QVERIFY(at != std::string::npos);
        text.replace(at + door.find("\"lobby\""), 7, "\"loby\"");
        const auto read = readExample(slipped);
        const auto* faults = std::get_if<std::vector<SiteFault>>(&read);
        QVERIFY(faults && faults->size() == 1);
        const QString shown = texts::siteFaultAt(QStringLiteral("riverside.toml"), faults->front());

        QFile guide(testing::sourceDir() + QStringLiteral("/docs/sites.md"));
        QVERIFY(guide.open(QIODevice::ReadOnly));
        QVERIFY2(QString::fromUtf8(guide.readAll()).contains('\n' + shown + '\n'),
                 qPrintable(shown));
    }

    void settingsObjectReads_data()
    {
        QTest::addColumn<QString>("line");
        for (const GuideBlock& block : testing::allGuideBlocks()) {
            if (block.language != QStringLiteral("json"))
                continue;
            int n = 0;
            for (const QString& line : block.text.split('\n', Qt::SkipEmptyParts))
                QTest::newRow(qPrintable(block.place() + '+' + QString::number(++n))) << line;
        }
        QDirIterator it(examplesDir(), {QStringLiteral("*.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                QTest::newRow(qPrintable(path.mid(testing::sourceDir().size() + 1)))
                    << QString::fromUtf8(file.readAll()).trimmed();
        }
    }

    // Every JSON line is JSON; one that is no line of output (those name a port, a door or a
    // command) is a settings object that `write --settings` takes.
    void settingsObjectReads()
    {
        QFETCH(QString, line);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QJsonObject object = document.object();
        for (const char* outputMember : {"port", "door", "command", "time"})
            if (object.contains(QLatin1String(outputMember)))
                return;
        const auto read = ReadSettingsFile(line.toStdString());
        QVERIFY2(std::holds_alternative<SettingsPatch>(read),
                 qPrintable("not a settings object the tool takes: " + line));
    }

    // An unclosed fence would hide the rest of its guide from these checks.
    void everyBlockIsClosed()
    {
        for (const GuideBlock& block : testing::allGuideBlocks())
            QVERIFY2(block.language != QStringLiteral("unclosed"), qPrintable(block.place()));
    }
};

QTEST_GUILESS_MAIN(GuideSiteFilesTest)
#include "guide_site_files_test.moc"
