// The line a message about a silent reader gains: the port, the setting by its caption
// (never its command), and what to check or do next, in Russian and in the English window.
// The first line and any line after it stay as they were.

#include "app/failure_advice.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

#include <functional>

using Advice = std::function<QString()>;
// Compares the advice texts word for word, first in Russian, then with the English translation
// installed. A row therefore carries a function instead of a finished string: the language is
// settled when the text is made, and the test makes it twice. This declaration lets QtTest keep
// such a function in a data column. A second pair of methods checks where the advice lands inside
// a message, using a fixed word in its place.
Q_DECLARE_METATYPE(Advice)

class FailureAdviceTest : public QObject
{
    Q_OBJECT

    QTranslator translator;

private slots:
    // Loaded here but not installed, so that the Russian comparison of each row runs without it.
    // If loading fails, the tests do not run.
    void initTestCase() { QVERIFY(translator.load(QStringLiteral(":/i18n/vantrel_en.qm"))); }

    void advice_data()
    {
        QTest::addColumn<Advice>("advice");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");
        const QString port = QStringLiteral("/dev/ttyUSB0");
        // Wraps the call for later. The key is captured as a bare pointer, which stays valid after
        // advice_data returns because the callers pass string literals.
        auto notAcknowledged = [port](const char* key) {
            return Advice([port, key] { return vantrel::notAcknowledgedAdvice(port, key); });
        };
        // Builds the Russian sentence the setting rows share, so that a row states just the
        // caption, quotation marks included. A change of wording in the program has to be made
        // here and in the English twin below.
        auto setting = [](const char* caption) {
            return QString::fromUtf8(
                       "Считыватель на порту /dev/ttyUSB0 не подтвердил настройку %1: "
                       "проверьте его питание и подключение и запишите настройки снова.")
                .arg(QString::fromUtf8(caption));
        };
        // The caption goes through fromUtf8 because the curly quotation marks are not ASCII.
        auto englishSetting = [](const char* caption) {
            return QStringLiteral(
                       "The reader on port /dev/ttyUSB0 did not confirm the setting %1: check its "
                       "power and connection, and write the settings again.")
                .arg(QString::fromUtf8(caption));
        };

        // The time limit is passed in milliseconds and shown in seconds: 5000 ms must read as 5 s.
        QTest::newRow("read not answered")
            << Advice([port] {
                   return vantrel::readNotAnsweredAdvice(port, std::chrono::milliseconds{5000});
               })
            << QString::fromUtf8(
                   "Считыватель на порту /dev/ttyUSB0 не ответил за 5 с: проверьте, включено "
                   "ли его питание, к этому ли порту он подключён и не занят ли порт другой "
                   "программой.")
            << "The reader on port /dev/ttyUSB0 did not answer within 5 s: check that it is "
               "powered, that "
               "it is connected to this port, and that no other program is using the port.";
        QTest::newRow("format of a family")
            << notAcknowledged("ZFME") << setting("«Строка формата, Em Marine»")
            << englishSetting("“Format string, Em Marine”");
        // This row and the next take the two ends of the family list, Default and iCode, so a
        // caption shifted by one family would show.
        QTest::newRow("arguments of the first family")
            << notAcknowledged("ZARG") << setting("«Аргументы, Default»")
            << englishSetting("“Arguments, Default”");
        QTest::newRow("arguments of the last family")
            << notAcknowledged("ZARI") << setting("«Аргументы, iCode»")
            << englishSetting("“Arguments, iCode”");
        QTest::newRow("no-card text") << notAcknowledged("ZNOC") << setting("«Карта убрана»")
                                      << englishSetting("“Card removed”");
        QTest::newRow("Wiegand") << notAcknowledged("ZWGD") << setting("«Wiegand»")
                                 << englishSetting("“Wiegand”");
        QTest::newRow("compatibility mode")
            << notAcknowledged("ZDIR") << setting("«Режим совместимости»")
            << englishSetting("“Compatibility mode”");
        QTest::newRow("byte order") << notAcknowledged("ZBOR") << setting("«Порядок байт»")
                                    << englishSetting("“Byte order”");
        // Storing has no caption of its own, so the sentence is worded differently and cannot come
        // from the setting helper.
        QTest::newRow("store")
            << notAcknowledged("ZSAV")
            << QString::fromUtf8(
                   "Считыватель на порту /dev/ttyUSB0 не подтвердил сохранение настроек: "
                   "проверьте его питание и подключение и запишите настройки снова.")
            << "The reader on port /dev/ttyUSB0 did not confirm storing the settings: check its "
               "power and "
               "connection, and write the settings again.";
        // The reader is told to be switched off and on here, while the next row asks for its power
        // and connection to be checked; the two boot-loader cases must not share a text.
        QTest::newRow("boot-loader silent")
            << Advice([port] { return vantrel::bootLoaderSilentAdvice(port); })
            << QString::fromUtf8(
                   "Загрузчик считывателя на порту /dev/ttyUSB0 не ответил: выключите и снова "
                   "включите питание считывателя, затем запустите загрузку прошивки снова.")
            << "The boot-loader of the reader on port /dev/ttyUSB0 did not answer: switch the "
               "reader's power "
               "off and on again, then start the firmware update again.";
        QTest::newRow("block not acknowledged")
            << Advice([port] { return vantrel::blockNotAcknowledgedAdvice(port); })
            << QString::fromUtf8(
                   "Считыватель на порту /dev/ttyUSB0 ждёт прошивку в загрузчике: проверьте его "
                   "питание и подключение и запустите загрузку прошивки снова.")
            << "The reader on port /dev/ttyUSB0 waits for firmware in its boot-loader: check its "
               "power and "
               "connection, and start the firmware update again.";
    }

    void advice()
    {
        QFETCH(Advice, advice);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        // No translator is installed at this point, so the source text itself is compared.
        QCOMPARE(advice(), russian);
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The result is kept and the translator removed before the comparison. QCOMPARE leaves the
        // function when it fails, and a translator still installed would make the Russian
        // comparison of the following rows fail too.
        const QString translated = advice();
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, english);
    }

    void adviceFollowsTheFirstLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // Without a line break the advice goes to the end, behind a new line break, and no further
        // break follows it.
        QTest::newRow("one line") << QString::fromUtf8("Ошибка чтения формата.")
                                  << QString::fromUtf8("Ошибка чтения формата.\nADVICE");
        // The advice goes in at the first line break: the error stays on top, and the sentence
        // about the unsaved settings moves to the third line.
        QTest::newRow("what is left behind stays last")
            << QString::fromUtf8("Ошибка установки NOC.\nНастройки не сохранены.")
            << QString::fromUtf8("Ошибка установки NOC.\nADVICE\nНастройки не сохранены.");
    }

    void adviceFollowsTheFirstLine()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // A plain word instead of real advice keeps this test independent of wording and language.
        QCOMPARE(vantrel::withAdvice(message, QStringLiteral("ADVICE")), shown);
    }
};

// The texts need a QCoreApplication for the translator but no window, so this runs without a
// display.
QTEST_GUILESS_MAIN(FailureAdviceTest)
#include "failure_advice_test.moc"
