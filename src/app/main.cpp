#include "app/application_identity.h"
#include "app/main_window.h"
#include "app/window_language.h"
#include "link/key_passphrase.h"
#include "link/site_file_reader.h"
#include "texts/port_texts.h"
#include "texts/site_texts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <variant>

namespace {

// An exception that escapes an event handler is shown, and the program goes on.
class Application : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            showError(QString::fromUtf8(error.what()));
        } catch (...) {
            showError(QString());
        }
        return false;
    }

    static void showError(const QString& text)
    {
        QMessageBox::critical(nullptr, applicationDisplayName(), text);
    }
};

bool hasDisplay()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
#endif
}

void describeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Sets up Vantrel contactless card readers over a serial port: reads, edits and writes\n"
        "their settings, saves them to CFG files, shows what a reader sends and updates its\n"
        "firmware. The options of the Qt toolkit (-platform, -style, ...) are accepted too."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("site"),
        QStringLiteral(
            "A site file (TOML): its doors lead the port list by name, and a write to one of them\n"
            "is appended to the site's record."),
        QStringLiteral("FILE")));
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("A CFG file to load at start, as \"Load\" loads it."),
        QStringLiteral("[FILE.CFG]"));
}

// --help and --version are answered on a core application: QApplication needs a display,
// and a technician asking for the version over ssh has none. Returns only when neither
// was asked for.
void answerInformationOptions(int argc, char* argv[])
{
    int coreArgc = argc;
    QCoreApplication core(coreArgc, argv);
    vantrel::describeApplication();
    QCommandLineParser parser;
    describeOptions(parser);
    // The toolkit's own options are not known yet; they are checked once QApplication
    // has taken them out.
    parser.parse(core.arguments());
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
}

} // namespace

int main(int argc, char* argv[])
{
    answerInformationOptions(argc, argv);
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "No display: run it under a desktop session, or headless with xvfb-run %s\n",
                     argv[0]);
        return 1;
    }
    Application app(argc, argv);
    // Checked before any translation is loaded: the terminal gets the English of --help,
    // not Qt's Russian.
    QCommandLineParser parser;
    describeOptions(parser);
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", vantrel::kProgramName,
                     qPrintable(parser.errorText()), vantrel::kProgramName);
        return 2;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "%s: one CFG file at most, %d given\nTry '%s --help'.\n",
                     vantrel::kProgramName, int(files.size()), vantrel::kProgramName);
        return 2;
    }
    // The site is checked whole before the window opens; its faults go to the terminal, in
    // English as --help and in the command line's words, each with its line and column (the
    // system's own reasons too: no translation is loaded yet).
    std::shared_ptr<const vantrel::Site> site;
    if (parser.isSet(QStringLiteral("site"))) {
        const QString name = parser.value(QStringLiteral("site"));
        // A server's encrypted key is opened now, its passphrase asked on this terminal
        // (or read from the file VANTREL_KEY_PASSPHRASE_FILE names).
        const vantrel::KeyPassphraseSource passphrases(QString(),
                                                       vantrel::texts::keyPassphrasePrompt);
        auto read = vantrel::readSiteFromDisk(name, &passphrases);
        if (!std::holds_alternative<vantrel::Site>(read)) {
            for (const QString& line : vantrel::texts::siteFileRefusal(name, read))
                std::fprintf(stderr, "%s\n", qPrintable(line));
            return 2;
        }
        site = std::make_shared<const vantrel::Site>(std::get<vantrel::Site>(std::move(read)));
        // A door behind a server with security settings reaches it with them.
        vantrel::useSiteServerCredentials(*site);
    }
    vantrel::installWindowTranslation();
    vantrel::describeApplication();
    QApplication::setWindowIcon(
        QIcon::fromTheme(QString::fromLatin1(vantrel::kDesktopId),
                         QIcon(QStringLiteral(":/icons/com.vantrel.Configurator.png"))));
    try {
        vantrel::MainWindow form;
        if (site)
            form.setSite(site);
        form.show();
        // Once the window shows, so that the load's messages stand over it.
        if (!files.isEmpty())
            QMetaObject::invokeMethod(
                &form, [&form, file = files.first()] { form.loadCfgFileNamed(file); },
                Qt::QueuedConnection);
        app.exec();
    } catch (const std::exception& error) {
        Application::showError(QString::fromUtf8(error.what()));
    } catch (...) {
        Application::showError(QString());
    }
    return 0;
}
