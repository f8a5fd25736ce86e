// The English translation is complete: lupdate finds no window text without an English
// entry; and the core and the link compose no Russian text the window would have to know.

#include <QDir>

#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("VANTREL_SOURCE_DIR");
}

QString tsPath()
{
    return sourceDir() + QStringLiteral("/i18n/vantrel_en.ts");
}

// The string literals holding Cyrillic in a C++ file, comments left out, with the C++
// escapes \" and \\ undone.
QStringList cyrillicLiterals(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QStringList found;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString code = line.trimmed().startsWith(QLatin1String("//")) ? QString() : line;
        for (auto it = literal.globalMatch(code); it.hasNext();) {
            QString text = it.next().captured(1);
            text.replace(QLatin1String("\\\""), QLatin1String("\""))
                .replace(QLatin1String("\\\\"), QLatin1String("\\"));
            if (text.contains(cyrillic))
                found << text;
        }
    }
    return found;
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (sourceDir().isEmpty())
            QSKIP("VANTREL_SOURCE_DIR is not set (run it through ctest)");
        QVERIFY2(QFile::exists(tsPath()), qPrintable(tsPath()));
    }

    void noUnfinishedEnglishEntry()
    {
        const QString lupdate =
            QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lupdate");
        if (!QFile::exists(lupdate))
            QSKIP("lupdate is not installed (qt6-l10n-tools)");
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("vantrel_en.ts"));
        QVERIFY(QFile::copy(tsPath(), copy));
        QProcess run;
        run.start(lupdate, {"-I", sourceDir() + "/src", sourceDir() + "/src/app", "-ts", copy,
                            "-source-language", "ru_RU", "-target-language", "en", "-locations",
                            "none", "-no-obsolete"});
        QVERIFY(run.waitForFinished(120000));
        QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());

        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList unfinished;
        QXmlStreamReader xml(&file);
        QString source;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation") &&
                     xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished"))
                unfinished << source;
        }
        QVERIFY2(unfinished.isEmpty(),
                 qPrintable(QStringLiteral("without English: ") + unfinished.join(" | ")));
    }

    // The core and the link report outcomes as data: no Russian sentence is composed
    // there, so none can reach the window untranslated. (Until they reported data, every
    // Russian text there had to be known to the window's message table.)
    void noSentenceBelowTheFrontEnds()
    {
        QStringList found;
        for (const QString& dirName : {QStringLiteral("/src/core"), QStringLiteral("/src/link")}) {
            const QDir dir(sourceDir() + dirName);
            const QStringList files = dir.entryList({"*.cpp", "*.h"}, QDir::Files);
            QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
            for (const QString& name : files)
                for (const QString& text : cyrillicLiterals(dir.filePath(name)))
                    found << name + QStringLiteral(": ") + text;
        }
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("sentences below the front ends: ") +
                                             found.join(QStringLiteral(" | "))));
    }
};

QTEST_GUILESS_MAIN(TranslationsTest)
#include "translations_test.moc"
