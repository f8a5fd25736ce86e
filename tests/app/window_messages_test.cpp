// The core's and the link's Russian messages in the English window: each text the core
// really composes (names, numbers and file names inside) comes out in English with its
// parts in place, and without the translation it comes out exactly as the core wrote it.

#include "app/window_messages.h"
#include "core/cfg_file.h"
#include "core/config_commands.h"
#include "core/rom_file.h"
#include "link/firmware_upload.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

namespace {

std::string tooLongFormat()
{
    vantrel::ReaderSettings settings;
    settings.table.formats[vantrel::EmMarine] = std::string(251, 'x');
    return vantrel::WriteRefusal(settings).value_or("");
}

std::string tooLongNoCard()
{
    vantrel::ReaderSettings settings;
    settings.noCard = std::string(300, 'x');
    return vantrel::WriteRefusal(settings).value_or("");
}

std::string controlByteIn(char family, const std::string& value)
{
    vantrel::ReaderSettings settings;
    if (family == 'N')
        settings.noCard = value;
    else
        settings.table.formats[vantrel::Hid] = value;
    return vantrel::WriteRefusal(settings).value_or("");
}

std::string cfgError(vantrel::CfgError::Kind kind, const std::string& member = {})
{
    return vantrel::CfgError{kind, member, {}}.message();
}

QString lostAtBlock(int block)
{
    vantrel::UploadOutcome outcome;
    outcome.result = vantrel::kUploadBlockNotAcknowledged;
    outcome.portLost = true;
    outcome.failedBlock = block;
    return vantrel::uploadOutcomeMessage(outcome, QStringLiteral("COM3"), QString());
}

} // namespace

class WindowMessagesTest : public QObject
{
    Q_OBJECT

    QTranslator translator;

private slots:
    void initTestCase() { QVERIFY(translator.load(QStringLiteral(":/i18n/vantrel_en.qm"))); }

    void messages_data()
    {
        using vantrel::CfgError;
        using vantrel::RomProblem;
        QTest::addColumn<QString>("core");    // as the core composes it
        QTest::addColumn<QString>("english");

        QTest::newRow("acknowledgement missing")
            << QString::fromStdString(vantrel::SettingCommands({}).front().failureMessage)
            << "Error setting the format.";
        QTest::newRow("write stopped, with what it leaves behind")
            << QString::fromStdString(vantrel::SettingCommands({})[1].failureMessage + '\n' +
                                      vantrel::PartlyWrittenNote("ZARG"))
            << "Error setting the arguments.\nThe reader got only part of the settings, and they are "
               "not stored in its memory.";
        QTest::newRow("port lost") << QString::fromStdString(vantrel::ConnectionLostMessage("/dev/ttyUSB0"))
                                   << "The connection to port /dev/ttyUSB0 was lost.";
        QTest::newRow("store failed") << QString::fromStdString(vantrel::SaveCommand().failureMessage)
                                      << "Error storing the settings.";
        QTest::newRow("value too long, a family's format")
            << QString::fromStdString(tooLongFormat()) << "Value too long: Em Marine format (251 bytes, at most 250).";
        QTest::newRow("value too long, no-card text")
            << QString::fromStdString(tooLongNoCard()) << "Value too long: NOC (300 bytes, at most 250).";
        QTest::newRow("control byte in the no-card text")
            << QString::fromStdString(controlByteIn('N', "No Card\r"))
            << "The field \u201cCard removed\u201d holds the control character CR, which cannot be sent to the "
               "reader. Write it as \\r (backslash and r).";
        QTest::newRow("control byte in a family's format")
            << QString::fromStdString(controlByteIn('H', "\t"))
            << "The field \u201cFormat string, HID\u201d holds the control character TAB, which cannot be sent to "
               "the reader. Write it as \\t (backslash and t).";
        QTest::newRow("CFG without a member")
            << QString::fromStdString(cfgError(CfgError::Kind::MissingMember, "formats"))
            << "This is not a settings file: the file has no member \"formats\". The settings were not changed.";
        QTest::newRow("CFG, not five texts")
            << QString::fromStdString(cfgError(CfgError::Kind::NotFiveTexts, "arguments"))
            << "Error in the settings file: \"arguments\" must hold five texts. The settings were not changed.";
        QTest::newRow("CFG too large") << QString::fromStdString(cfgError(CfgError::Kind::TooLarge))
            << "This is not a settings file: the file is too large. The settings were not changed.";
        // A file name is a part, never a pattern: its "%2" stays as it is.
        QTest::newRow("ROM cannot open")
            << QString::fromStdString(vantrel::romProblemMessage(RomProblem::CannotOpen, "/fw/100%2 Ёлка.ROM"))
            << QString::fromUtf8("Error opening the file /fw/100%2 Ёлка.ROM");
        QTest::newRow("ROM empty") << QString::fromStdString(vantrel::romProblemMessage(RomProblem::EmptyPayload, "a.ROM"))
                                   << "The firmware file holds no data.";
        // The seventeenth block (16 counted from 0) is block 17 to the technician.
        QTest::newRow("line lost at a block") << lostAtBlock(16) << "The connection to the device was lost at block 17.";
        // English already, and text the window does not know: left alone.
        QTest::newRow("firmware port") << "ERROR opening COM3" << "ERROR opening COM3";
        QTest::newRow("unknown") << QString::fromUtf8("Ошибка установки чего-то.")
                                 << QString::fromUtf8("Ошибка установки чего-то.");
    }

    void messages()
    {
        QFETCH(QString, core);
        QFETCH(QString, english);
        QVERIFY(!core.isEmpty());
        QCOMPARE(vantrel::app::windowMessage(core), core);
        QVERIFY(QCoreApplication::installTranslator(&translator));
        const QString translated = vantrel::app::windowMessage(core);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, english);
    }
};

QTEST_GUILESS_MAIN(WindowMessagesTest)
#include "window_messages_test.moc"
