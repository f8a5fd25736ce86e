// Saving and loading CFG files through the window's buttons, with the file dialogs
// answered by the test: exact file names and bytes, what a load changes (and, for a
// refused file, that it changes nothing), and failed saves that must keep the old file.
#include "app/tab_strip.h"
#include "support/window_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using vantrel::TabStrip;
using vantrel::testing::WindowFixture;

namespace {

const QByteArray kDefaultFile =
    R"({"q7_emulation":"0","formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","","",""],)"
    R"("arguments":["b0 b1 b2 b3 b4 b5 b6 b7","","","",""],"no_card":"No Card\\r\\n"})"
    "\r\n";

// Five families, each with texts of its own; compatibility mode on.
const QByteArray kFiveFamilies =
    R"({"q7_emulation":"1","formats":["D%02X","E%02X","M%02X\\n","H%02X","I%02X"],)"
    R"("arguments":["b0","b1","b1","b3","b4"],"no_card":"gone"})"
    "\r\n";

// Everything a load may change, as the user sees it.
struct Snapshot
{
    bool compatibility;
    int tab;
    QString edit1, edit2, edit3, result;
    std::array<std::string, vantrel::kFamilyCount> formats, arguments;

    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const WindowFixture& fx)
{
    return {fx.control<QCheckBox>("compatibilityCheck")->isChecked(),
            fx.control<TabStrip>("familyTabs")->currentIndex(),
            fx.edit("formatField")->text(),
            fx.edit("argumentsField")->text(),
            fx.edit("noCardField")->text(),
            fx.resultBox()->toPlainText(),
            fx.window->table.formats,
            fx.window->table.arguments};
}

void selectTab(const WindowFixture& fx, int family)
{
    fx.control<TabStrip>("familyTabs")->setCurrentIndex(family);
}

void click(const WindowFixture& fx, const char* button)
{
    fx.control<QPushButton>(button)->click();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Settings that differ from the defaults everywhere, typed the way a user would.
void editEverything(const WindowFixture& fx, const QString& noCard)
{
    fx.control<QCheckBox>("compatibilityCheck")->setChecked(true);
    for (int k = 4; k >= 0; --k) {
        selectTab(fx, k);
        fx.edit("formatField")->setText(QString::fromUtf8("Ф%1 \"%02X\" \\x41\\\\").arg(k));
        fx.edit("argumentsField")->setText(QString("b%1 w10 x\\").arg(k));
    }
    selectTab(fx, 3);
    fx.edit("noCardField")->setText(noCard);
}

} // namespace

class CfgFilesTest : public QObject
{
    Q_OBJECT
private slots:
    // The name chosen, with the filter's extension added when it has none (as file
    // dialogs add it).
    void saveWritesTheNameChosen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QByteArray>("oldContent"); // null: no file before
        QTest::newRow("typed without an extension") << "reader-a"
                                                    << "reader-a.CFG" << QByteArray();
        QTest::newRow("without an extension, replacing NAME.CFG")
            << "reader-a"
            << "reader-a.CFG" << QByteArray(4000, 'x');
        QTest::newRow("with the extension") << "reader-a.CFG"
                                            << "reader-a.CFG" << QByteArray();
        QTest::newRow("lower-case extension kept") << "reader-a.cfg"
                                                   << "reader-a.cfg" << QByteArray();
        QTest::newRow("another extension kept") << "reader-a.json"
                                                << "reader-a.json" << QByteArray();
        QTest::newRow("longer file replaced whole") << "old.CFG"
                                                    << "old.CFG" << QByteArray(4000, 'x');
    }
    void saveWritesTheNameChosen()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        QFETCH(QByteArray, oldContent);
        QTemporaryDir dir;
        if (!oldContent.isNull())
            writeFile(dir.filePath(saved), oldContent);

        WindowFixture fx;
        fx.prompts->fileToSave = dir.filePath(name);
        click(fx, "saveButton");

        QCOMPARE(fx.prompts->filters, QStringList{QString::fromUtf8("Файлы CFG (*.CFG)")});
        QCOMPARE(fx.prompts->errors, QStringList{});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{saved});
        QCOMPARE(readAll(dir.filePath(saved)), kDefaultFile);
    }

    void cancelledDialogsChangeNothing()
    {
        QTemporaryDir dir;
        WindowFixture fx;
        editEverything(fx, "x");
        const Snapshot before = snapshot(fx);
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        click(fx, "saveButton");
        click(fx, "loadButton");
        QDir::setCurrent(cwd);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{});
        QCOMPARE(fx.prompts->errors, QStringList{});
        QVERIFY(snapshot(fx) == before);
    }

    // What one window saves, another loads back unchanged.
    void saveThenLoadRestoresEverything_data()
    {
        QTest::addColumn<QString>("noCard");
        QTest::addColumn<QByteArray>("fileStart");
        QTest::newRow("Cyrillic no-card text")
            << QString::fromUtf8("Нет карты\\r\\n") << QByteArray("{\"q7_");
        QTest::newRow("empty no-card text") << QString() << QByteArray("{\"q7_");
        QTest::newRow("outside the code page")
            << QString::fromUtf8("Карта ✓ é") << QByteArray("\xEF\xBB\xBF{\"q7_");
    }
    void saveThenLoadRestoresEverything()
    {
        QFETCH(QString, noCard);
        QFETCH(QByteArray, fileStart);
        QTemporaryDir dir;
        const QString path = dir.filePath("all.CFG");

        WindowFixture saver;
        editEverything(saver, noCard);
        saver.prompts->fileToSave = path;
        click(saver, "saveButton");
        QCOMPARE(saver.prompts->errors, QStringList{});
        const QByteArray file = readAll(path);
        QVERIFY2(file.startsWith(fileStart), file.constData());
        QCOMPARE(file.contains("\"no_card\""), !noCard.isEmpty());

        WindowFixture loader;
        selectTab(loader, 3);
        loader.prompts->fileToOpen = path;
        click(loader, "loadButton");
        QCOMPARE(loader.prompts->errors, QStringList{});
        QVERIFY(snapshot(loader) == snapshot(saver));
        QCOMPARE(loader.edit("noCardField")->text(), noCard);
    }

    void loadOnAnotherTabKeepsItAndShowsItsTexts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("five.CFG");
        writeFile(path, kFiveFamilies);
        WindowFixture fx;
        selectTab(fx, 2); // "Mifare"
        fx.prompts->fileToOpen = path;
        click(fx, "loadButton");

        QCOMPARE(fx.prompts->errors, QStringList{});
        QCOMPARE(fx.control<TabStrip>("familyTabs")->currentIndex(), 2);
        QCOMPARE(fx.edit("formatField")->text(), QString("M%02X\\n"));
        QCOMPARE(fx.edit("argumentsField")->text(), QString("b1"));
        QCOMPARE(fx.edit("noCardField")->text(), QString("gone"));
        QVERIFY(fx.control<QCheckBox>("compatibilityCheck")->isChecked());
        const std::array<std::string, 5> formats{"D%02X", "E%02X", "M%02X\\n", "H%02X", "I%02X"};
        const std::array<std::string, 5> arguments{"b0", "b1", "b1", "b3", "b4"};
        QCOMPARE(fx.window->table.formats, formats);
        QCOMPARE(fx.window->table.arguments, arguments);
        // The preview follows: Mifare's format on the second test byte (0x22), then the
        // no-card text.
        QCOMPARE(fx.resultBox()->toPlainText(), QString("M22\ngone"));

        selectTab(fx, 0);
        QCOMPARE(fx.edit("formatField")->text(), QString("D%02X"));
        QCOMPARE(fx.edit("argumentsField")->text(), QString("b0"));
    }

    void refusedLoadChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no such file
        QTest::addColumn<QString>("error");      // empty: any one message
        const QByteArray rest = R"("formats":["a","b","c","d","e"],"arguments":["","","","",""]})";
        QTest::newRow("no such file") << QByteArray() << "File does not exist.";
        QTest::newRow("not JSON") << QByteArray("hello") << "";
        QTest::newRow("empty file") << QByteArray("") << "";
        QTest::newRow("q7_emulation missing") << "{" + rest << "";
        QTest::newRow("q7_emulation not a number") << R"({"q7_emulation":"yes",)" + rest << "";
        QTest::newRow("four formats")
            << QByteArray(
                   R"({"q7_emulation":"1","formats":["a","b","c","d"],"arguments":["","","","",""],"no_card":"n"})")
            << "";
        QTest::newRow("number among the arguments")
            << QByteArray(
                   R"({"q7_emulation":"1","formats":["a","b","c","d","e"],"arguments":["","",1,"",""]})")
            << "";
        QTest::newRow("no_card not a string")
            << R"({"q7_emulation":"1","no_card":[],)" + rest << "";
    }
    void refusedLoadChangesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.CFG");
        if (!content.isNull())
            writeFile(path, content);

        WindowFixture fx;
        editEverything(fx, "keep me");
        const Snapshot before = snapshot(fx);
        fx.prompts->fileToOpen = path;
        click(fx, "loadButton");

        QCOMPARE(fx.prompts->errors.size(), 1);
        QCOMPARE(fx.prompts->messages, QStringList{});
        if (!error.isEmpty())
            QCOMPARE(fx.prompts->errors.first(), error);
        QVERIFY(snapshot(fx) == before);
    }

    // A file without an extension (saved by another program, or renamed) is listed under
    // "Все файлы (*)" and loads.
    void loadDialogOffersEveryFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("lobby");
        writeFile(path, kFiveFamilies);
        WindowFixture fx;
        fx.prompts->fileToOpen = path;
        click(fx, "loadButton");
        QCOMPARE(fx.prompts->filters,
                 QStringList{QString::fromUtf8("Файлы CFG (*.CFG);;Все файлы (*)")});
        QCOMPARE(fx.prompts->errors, QStringList{});
        QCOMPARE(fx.edit("noCardField")->text(), QString("gone"));
    }

    // vantrel-configurator FILE.CFG: the load of "Загрузить" without its dialog, with its
    // messages; a relative name is taken from the folder the program was started in.
    void fileNamedOnTheCommandLine_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no such file
        QTest::addColumn<QString>("error");      // empty: loaded
        QTest::newRow("settings file") << kFiveFamilies << "";
        QTest::newRow("no such file") << QByteArray() << "File does not exist.";
        QTest::newRow("not a settings file")
            << QByteArray("hello")
            << QString::fromUtf8(
                   "Это не файл настроек: в файле нет объекта JSON. Настройки не изменены.");
    }
    void fileNamedOnTheCommandLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        if (!content.isNull())
            writeFile(dir.filePath("lobby.CFG"), content);
        WindowFixture fx;
        const Snapshot before = snapshot(fx);
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        fx.window->loadCfgFileNamed(QStringLiteral("lobby.CFG"));
        QDir::setCurrent(cwd);

        QCOMPARE(fx.prompts->filters, QStringList{}); // no dialog
        QCOMPARE(fx.prompts->errors, error.isEmpty() ? QStringList{} : QStringList{error});
        if (error.isEmpty()) {
            QCOMPARE(fx.edit("formatField")->text(), QString("D%02X"));
            QCOMPARE(fx.edit("noCardField")->text(), QString("gone"));
            QVERIFY(fx.control<QCheckBox>("compatibilityCheck")->isChecked());
        } else {
            QVERIFY(snapshot(fx) == before);
        }
    }

    void loadingAFolderIsRefused()
    {
        QTemporaryDir dir;
        WindowFixture fx;
        const Snapshot before = snapshot(fx);
        fx.prompts->fileToOpen = dir.path();
        click(fx, "loadButton");
        QCOMPARE(fx.prompts->errors, QStringList{"File does not exist."});
        QVERIFY(snapshot(fx) == before);
    }

    // A save never replaces what is not a regular file: a FIFO (a script's pipe), a device
    // node, a folder. The thing stays what it was and the window says why.
    void saveReplacesOnlyARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("device node") << "device";
        QTest::newRow("folder") << "folder";
    }
    void saveReplacesOnlyARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("target.CFG");
        const QByteArray p = QFile::encodeName(path);
        mode_t type = 0;
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(p.constData(), 0600), 0);
            type = S_IFIFO;
        } else if (kind == "device") {
            // The null device's numbers, under a name of the test's own.
            if (::mknod(p.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here");
            type = S_IFCHR;
        } else {
            QVERIFY(QDir().mkdir(path));
            type = S_IFDIR;
        }
        WindowFixture fx;
        fx.prompts->fileToSave = path;
        click(fx, "saveButton");
        QCOMPARE(fx.prompts->errors.size(), 1);
        QVERIFY2(fx.prompts->errors.front().contains(path), qPrintable(fx.prompts->errors.front()));
        struct stat st = {};
        QCOMPARE(::lstat(p.constData(), &st), 0);
        QCOMPARE(st.st_mode & S_IFMT, type);
        // Nothing written beside it either.
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"target.CFG"});
    }

    // A save that cannot complete shows the system's error and leaves the file that was
    // there as it was. The tests run as root, to whom permission bits do not apply, so a
    // read-only folder is made with the immutable attribute instead (root may set it on
    // ext4 and the like; elsewhere the row is skipped), and a write that fails half-way is
    // made with a file-size limit on this process.
    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder path runs through a file") << "parent is a file";
        QTest::newRow("folder cannot be written") << "read-only folder";
        QTest::newRow("write fails half-way") << "file size limit";
    }
    void failedSaveKeepsTheOldFile()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QByteArray old = "{\"q7_emulation\":\"1\", \"old\": true}\r\n";
        QString path = dir.filePath("kept.CFG");
        writeFile(path, old);

        WindowFixture fx;
        fx.prompts->fileToSave = path;

        if (how == "parent is a file") {
            fx.prompts->fileToSave = path + "/inner.CFG";
            click(fx, "saveButton");
        } else if (how == "read-only folder") {
            const auto unlock = [&] {
                if (geteuid() == 0)
                    QProcess::execute("chattr", {"-i", dir.path()});
                else
                    QFile::setPermissions(dir.path(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            };
            if (geteuid() == 0) {
                if (QProcess::execute("chattr", {"+i", dir.path()}) != 0)
                    QSKIP("this file system cannot make a folder immutable");
            } else {
                QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
            }
            click(fx, "saveButton");
            unlock();
        } else {
            // SIGXFSZ would end the process; ignored, the write fails with EFBIG instead.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit saved = limit;
            limit.rlim_cur = 16;
            setrlimit(RLIMIT_FSIZE, &limit);
            click(fx, "saveButton");
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        }

        // The system's own reason, not a made-up or empty one.
        const int reason = how == "parent is a file"  ? ENOTDIR
                           : how == "file size limit" ? EFBIG
                           : geteuid() == 0           ? EPERM
                                                      : EACCES;
        QCOMPARE(fx.prompts->errors,
                 QStringList{"Cannot create file \"" + fx.prompts->fileToSave + "\". " +
                             QString::fromLocal8Bit(std::strerror(reason))});
        QCOMPARE(readAll(path), old);
        // No temporary file is left behind either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.CFG"});
    }
};

QTEST_MAIN(CfgFilesTest)
#include "cfg_files_test.moc"
