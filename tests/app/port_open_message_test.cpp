// What the window says when a port will not open: the first line as it always was, then
// the system's words and the remedy.

#include "app/port_open_message.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

using vantrel::PortOpenFailure;
using Cause = PortOpenFailure::Cause;
using Kind = vantrel::TlsCredentialsFailure::Kind;

// QTest stores column values by metatype, so addColumn and QFETCH need both enums declared here.
// The macro must stand at global scope, outside the anonymous namespace, and before the first use
// of the type as a column.
Q_DECLARE_METATYPE(PortOpenFailure::Cause)
Q_DECLARE_METATYPE(vantrel::TlsCredentialsFailure::Kind)

namespace {

// A refusal of a device server inside TLS with every fact its words may need.
PortOpenFailure tlsFailure(Cause cause, Kind kind)
{
    // One filled structure serves all the TLS rows: cause selects the sentence, and each sentence
    // draws on only a few of these fields. Changing a value here therefore means changing the
    // expected Russian and English texts that quote it.
    PortOpenFailure failure;
    failure.cause = cause;
    failure.tls = true;
    failure.device = QStringLiteral("gw-east:7004");
    // Kept apart from device because the name-mismatch sentence quotes the host without its port,
    // "gw-east", while every expected line opens with "gw-east:7004".
    failure.host = QStringLiteral("gw-east");
    failure.suggestedName = QStringLiteral("rfc2217+tls://gw-east:7004");
    // Not to be confused with credentials.systemText below: this one is expected in the general
    // TLS failure, the other in the unreadable-file line.
    failure.systemText = QStringLiteral("tlsv13 alert internal error");
    failure.certificate.subject = QStringLiteral("gw-west");
    failure.certificate.issuer = QStringLiteral("Riverside CA");
    failure.certificate.sha256 = QStringLiteral("AB:CD:EF");
    failure.certificate.names = QStringList{QStringLiteral("gw-west"), QStringLiteral("10.0.4.18")};
    failure.certificate.notBefore = QDateTime(QDate(2030, 1, 2), QTime(3, 4), Qt::UTC);
    failure.certificate.notAfter = QDateTime(QDate(2026, 5, 6), QTime(7, 8), Qt::UTC);
    // The pin carries its own "sha256:" prefix and is quoted whole, whereas the certificate's
    // fingerprint above has none; the untrusted row expects the prefix to be put before it, giving
    // "sha256:AB:CD:EF".
    failure.pin = QStringLiteral("sha256:00ff");
    failure.credentials.kind = kind;
    failure.credentials.file = QStringLiteral("/site/tech.key");
    failure.credentials.systemText = QStringLiteral("No such file or directory");
    // An octal literal, 420 in decimal; the expected text shows it in octal with the leading zero,
    // "0644".
    failure.credentials.mode = 0644;
    // Quoted as "1740 мс" or "1740 ms" when the path is too slow to tell; the 3 s in the same
    // sentence is not taken from any field set here.
    failure.roundTrip = std::chrono::milliseconds{1740};
    // Rows carry only a cause and a kind, so this kind doubles as the switch for "a client
    // certificate was given". With ClosedAfterTlsBegan, Kind::None gives false and the advice to
    // supply cert and key; KeyDoesNotMatchCertificate gives true and the advice to have the
    // certificate allowed.
    failure.clientCertificateGiven = kind == Kind::KeyDoesNotMatchCertificate;
    return failure;
}

} // namespace

// Two table-driven tests: QTest runs each slot once for every row made by the slot of the same
// name ending in _data. message() checks the whole text including its first line, tlsRefusal()
// only the line that explains the cause, in two languages.
class PortOpenMessageTest : public QObject
{
    Q_OBJECT
private slots:
    void message_data()
    {
        // Each row must stream its values in the order of these columns and with exactly these
        // types; QFETCH then finds them by name.
        QTest::addColumn<Cause>("cause");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("message");

        // Has to equal the text that message() hands to withPortOpenFailure; the rows expect it
        // unchanged in front, with the explanation after a line break.
        const QString first = QString::fromUtf8("Ошибка открытия /dev/ttyUSB0");
        // With no failure, and likewise with no port name below, nothing is added: not even a line
        // break may follow the first line.
        QTest::newRow("opened") << Cause::None << ""
                                << "" << first;
        QTest::newRow("no name") << Cause::NoName << ""
                                 << "" << first;
        QTest::newRow("missing")
            << Cause::NotFound << "No such file or directory"
            << ""
            << first +
                   QString::fromUtf8("\nТакого порта нет в системе (No such file or directory): "
                                     "проверьте имя порта и подключение считывателя.");
        // The group's name is expected twice, in the explanation and inside the usermod command
        // the user is to copy.
        QTest::newRow("permission, dialout")
            << Cause::AccessDenied << "Permission denied"
            << "dialout"
            << first +
                   QString::fromUtf8("\nНет прав на порт (Permission denied): он доступен группе "
                                     "dialout. Добавьте себя в группу командой sudo usermod -aG "
                                     "dialout $USER и войдите в систему заново.");
        // Same cause with a different group, which shows that the name comes from deviceGroup and
        // is not a fixed "dialout".
        QTest::newRow("permission, another group")
            << Cause::AccessDenied << "Permission denied"
            << "uucp"
            << first +
                   QString::fromUtf8("\nНет прав на порт (Permission denied): он доступен группе "
                                     "uucp. Добавьте себя в группу командой sudo usermod -aG "
                                     "uucp $USER и войдите в систему заново.");
        // Without a group there is no command to suggest, so the sentence ends right after the
        // system's words.
        QTest::newRow("permission, group unknown")
            << Cause::AccessDenied << "Permission denied"
            << "" << first + QString::fromUtf8("\nНет прав на порт (Permission denied).");
        // The system text speaks of a permission error, yet the expected remedy is to close the
        // other program: the cause decides the wording, not the text.
        QTest::newRow("in use") << Cause::InUse << "Permission error while locking the device"
                                << ""
                                << first +
                                       QString::fromUtf8(
                                           "\nПорт занят другой программой (Permission error while "
                                           "locking the device): закройте её и повторите.");
        // Here the system's "Out of resources" is left out of the expected message, and the limit
        // of 256 set in message() stands in its place.
        QTest::newRow("too many open files")
            << Cause::TooManyOpenFiles << "Out of resources"
            << ""
            << first +
                   QString::fromUtf8(
                       "\nСлишком много открытых файлов (предел 256): закройте другие программы "
                       "или поднимите предел (ulimit -n).");
        // A system text holding a placeholder is shown as it is, not filled in again.
        QTest::newRow("other") << Cause::Other << "Unknown error %2"
                               << "" << first + QString::fromUtf8("\nПричина: Unknown error %2.");
    }

    void message()
    {
        QFETCH(Cause, cause);
        QFETCH(QString, systemText);
        QFETCH(QString, group);
        QFETCH(QString, message);
        PortOpenFailure failure;
        failure.cause = cause;
        failure.systemText = systemText;
        failure.deviceGroup = group;
        failure.device = QStringLiteral("/dev/ttyUSB0");
        // Set for every row, though only the row for too many open files expects to see it.
        failure.openFilesLimit = 256;
        QCOMPARE(vantrel::withPortOpenFailure(QString::fromUtf8("Ошибка открытия /dev/ttyUSB0"),
                                              failure),
                 message);
    }

    // Each way a TLS connection is refused, in Russian and through the English
    // translation: the port, the facts, what to do.
    void tlsRefusal_data()
    {
        QTest::addColumn<Cause>("cause");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");
        // Converts both texts from UTF-8, the English one too, since it holds curly quotation
        // marks. Taking the arguments as plain literals keeps the rows below short.
        const auto row = [](const char* name, Cause cause, Kind kind, const char* russian,
                            const char* english) {
            QTest::newRow(name) << cause << kind << QString::fromUtf8(russian)
                                << QString::fromUtf8(english);
        };
        row("untrusted", Cause::CertificateUntrusted, Kind::None,
            "gw-east:7004: сертификат сервера не заверен доверенным (субъект «gw-west», издатель "
            "«Riverside CA», "
            "отпечаток SHA-256 AB:CD:EF). Если владелец сервера подтверждает этот отпечаток, "
            "задайте у сервера в "
            "файле объекта ca (сертификат УЦ или самого сервера) или pin = \"sha256:AB:CD:EF\".",
            "gw-east:7004: the server's certificate is not trusted (subject “gw-west”, issuer "
            "“Riverside CA”, "
            "SHA-256 fingerprint AB:CD:EF). If the server's owner confirms this fingerprint, give "
            "the server in the "
            "site file ca (the CA's certificate or the server's own) or pin = "
            "\"sha256:AB:CD:EF\".");
        // The certificate's names are listed beside the host that was asked for, so the user can
        // see which of the two to change.
        row("other host name", Cause::CertificateNameMismatch, Kind::None,
            "gw-east:7004: сертификат сервера выписан не на gw-east (в нём: gw-west, 10.0.4.18): "
            "назовите сервер "
            "так, как в сертификате, или выпустите сертификат на gw-east.",
            "gw-east:7004: the server's certificate is not made out to gw-east (it names gw-west, "
            "10.0.4.18): name "
            "the server as its certificate does, or have a certificate made for gw-east.");
        row("expired", Cause::CertificateExpired, Kind::None,
            "gw-east:7004: срок действия сертификата сервера истёк 2026-05-06 07:08 UTC: обновите "
            "сертификат на "
            "сервере (или проверьте часы этого компьютера).",
            "gw-east:7004: the server's certificate expired on 2026-05-06 07:08 UTC: have it "
            "renewed on the server "
            "(or check this computer's clock).");
        row("not yet valid", Cause::CertificateNotYetValid, Kind::None,
            "gw-east:7004: сертификат сервера действует только с 2030-01-02 03:04 UTC: проверьте "
            "часы этого "
            "компьютера.",
            "gw-east:7004: the server's certificate is valid only from 2030-01-02 03:04 UTC: check "
            "this computer's "
            "clock.");
        // Both values are quoted, the fingerprint the server showed and the pin it was held
        // against.
        row("pin", Cause::CertificatePinMismatch, Kind::None,
            "gw-east:7004: сертификат сервера (SHA-256 AB:CD:EF) не тот, что закреплён "
            "(sha256:00ff): это другой "
            "сервер или новый сертификат; уточните у владельца сервера, прежде чем закреплять "
            "новый.",
            "gw-east:7004: the server's certificate (SHA-256 AB:CD:EF) is not the one pinned "
            "(sha256:00ff): another "
            "server, or a new certificate; ask the server's owner before pinning it.");
        row("client certificate asked", Cause::ClientCertificateRequired, Kind::None,
            "gw-east:7004: сервер требует клиентский сертификат, а он не задан: укажите cert и key "
            "у сервера в "
            "файле объекта.",
            "gw-east:7004: the server asks for a client certificate and none was given: give the "
            "server cert and "
            "key in the site file.");
        row("client certificate refused", Cause::ClientCertificateRefused, Kind::None,
            "gw-east:7004: сервер отверг клиентский сертификат: попросите разрешить его на сервере "
            "(у ser2net — "
            "папка allowed_certs в authdir) или возьмите сертификат, выпущенный для этого объекта.",
            "gw-east:7004: the server refused the client certificate: have it allowed on the "
            "server (ser2net: the "
            "allowed_certs folder in its authdir), or use the certificate made for this site.");
        // This and the next row are opposites: TLS tried on a port without it, and a plain name
        // used for a port that speaks TLS. Only the second quotes suggestedName; the first offers
        // two plain schemes without an address.
        row("plain port named tls://", Cause::TlsNotSpoken, Kind::None,
            "gw-east:7004: порт не говорит на TLS (обычный порт): укажите его как tcp:// или "
            "rfc2217://.",
            "gw-east:7004: the port speaks no TLS (a plain port): name it tcp:// or rfc2217://.");
        row("TLS port named plainly", Cause::TlsOnPlainName, Kind::None,
            "gw-east:7004: порт говорит на TLS: укажите его как rfc2217+tls://gw-east:7004.",
            "gw-east:7004: the port speaks TLS: name it rfc2217+tls://gw-east:7004.");
        row("telnet inside TLS named tls://", Cause::TelnetOnRawPort, Kind::None,
            "gw-east:7004: это порт telnet (RFC 2217) внутри TLS: укажите его как "
            "rfc2217+tls://gw-east:7004.",
            "gw-east:7004: a telnet (RFC 2217) port inside TLS: name it "
            "rfc2217+tls://gw-east:7004.");
        // Without an alert the server never said that it asked for a certificate.
        row("closed after TLS began, no client certificate", Cause::ClosedAfterTlsBegan, Kind::None,
            "gw-east:7004: сервер закрыл соединение сразу после начала TLS, не сказав почему "
            "(если он требует клиентский сертификат, укажите cert и key у сервера в файле "
            "объекта).",
            "gw-east:7004: the server closed the connection right after TLS began, without "
            "saying why (if it wants a client certificate, give the server cert and key in the "
            "site file).");
        // The kind says nothing about a key here; it only makes tlsFailure() set
        // clientCertificateGiven, so that the same cause as in the row above yields the other
        // advice.
        row("closed after TLS began, client certificate given", Cause::ClosedAfterTlsBegan,
            Kind::KeyDoesNotMatchCertificate,
            "gw-east:7004: сервер закрыл соединение сразу после начала TLS, не сказав почему "
            "(если он отверг клиентский сертификат, попросите разрешить его на сервере: у "
            "ser2net — папка allowed_certs в authdir).",
            "gw-east:7004: the server closed the connection right after TLS began, without "
            "saying why (if it refused the client certificate, have it allowed on the server: "
            "ser2net's authdir's allowed_certs).");
        row("path too slow to tell", Cause::TlsUndecidable, Kind::None,
            "gw-east:7004: ничего не отправлено: время отклика пути (1740 мс) слишком велико, "
            "чтобы за 3 с отличить сервер TLS от сервера telnet, который говорит первым.",
            "gw-east:7004: nothing was sent: the path's round trip (1740 ms) is too long to tell "
            "within 3 s a TLS server from a telnet one, which speaks first.");
        row("other TLS failure", Cause::TlsFailed, Kind::None,
            "gw-east:7004: сбой TLS: tlsv13 alert internal error.",
            "gw-east:7004: TLS failed: tlsv13 alert internal error.");
        // For TlsCredentials the cause alone is not enough: the kind picks the sentence, in this
        // row and the two after it.
        row("key readable by others", Cause::TlsCredentials, Kind::KeyReadableByOthers,
            "gw-east:7004: закрытый ключ /site/tech.key могут читать другие (права 0644), и он не "
            "используется, "
            "пока доступен не только владельцу: выполните chmod 600 /site/tech.key.",
            "gw-east:7004: the private key /site/tech.key may be read by others (mode 0644), and "
            "it is not used "
            "until it is its owner's alone: run chmod 600 /site/tech.key.");
        // The file name offered for the copy is itself translated, КОПИЯ.key against COPY.key,
        // while the real key's path stays as given.
        row("key with a passphrase", Cause::TlsCredentials, Kind::KeyHasPassphrase,
            "gw-east:7004: закрытый ключ /site/tech.key защищён паролем, а пароль здесь не "
            "спрашивается: снимите "
            "пароль (openssl pkey -in /site/tech.key -out КОПИЯ.key) или возьмите копию ключа без "
            "пароля, "
            "сделанную для объекта, с правами 600.",
            "gw-east:7004: the private key /site/tech.key has a passphrase, and nothing here asks "
            "for one: remove "
            "it (openssl pkey -in /site/tech.key -out COPY.key) or use a copy without one made for "
            "the site, with "
            "mode 600.");
        row("key missing", Cause::TlsCredentials, Kind::Unreadable,
            "gw-east:7004: файл /site/tech.key не читается (No such file or directory).",
            "gw-east:7004: cannot read /site/tech.key (No such file or directory).");
    }
    // Builds the line twice from the same failure: first with no translator installed by the test,
    // which gives the Russian source text, then with the English one. The order matters, as the
    // first comparison must not see the translation.
    void tlsRefusal()
    {
        QFETCH(Cause, cause);
        QFETCH(Kind, kind);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        const PortOpenFailure failure = tlsFailure(cause, kind);
        QCOMPARE(vantrel::portOpenFailureLine(failure), russian);
        QTranslator translator;
        // Fails the row at once if the English catalogue is not among the program's resources;
        // otherwise the second comparison would only report Russian text in place of English.
        QVERIFY(translator.load(QStringLiteral(":/i18n/vantrel_en.qm")));
        QCoreApplication::installTranslator(&translator);
        const QString translated = vantrel::portOpenFailureLine(failure);
        // Taken out before the comparison, because a failing QCOMPARE returns from the function
        // immediately; the next row again starts with its Russian check.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, english);
    }
};

// Provides a QCoreApplication, which installing a translator requires, but no GUI: the messages
// are plain strings, so this test runs without a display.
QTEST_GUILESS_MAIN(PortOpenMessageTest)
#include "port_open_message_test.moc"
