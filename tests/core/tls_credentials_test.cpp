// A technician's TLS settings before any file is read: pins as openssl prints them or
// written plainly, the combinations that cannot work, and paths taken from a site's folder.
#include "core/tls_credentials.h"

#include <QtTest>

using vantrel::TlsCredentials;
using vantrel::TlsCredentialsProblem;

Q_DECLARE_METATYPE(TlsCredentialsProblem)

class TlsCredentialsTest : public QObject
{
    Q_OBJECT
private slots:
    void pins_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        const QString digits =
            QStringLiteral("AD806BE15AA5B8C58BAADD44B7316C1B8D46930344777E8E6E1E88556C70D07C");
        QString colons;
        for (int i = 0; i < digits.size(); i += 2)
            colons += (i ? QStringLiteral(":") : QString()) + digits.mid(i, 2);
        QTest::newRow("plain digits") << "sha256:" + digits << true;
        QTest::newRow("small letters") << "SHA256:" + digits.toLower() << true;
        QTest::newRow("as openssl prints it") << "sha256:" + colons << true;
        QTest::newRow("no prefix") << digits << false;
        QTest::newRow("another digest") << "sha1:" + digits << false;
        QTest::newRow("one byte short") << "sha256:" + digits.left(62) << false;
        QTest::newRow("one byte more") << "sha256:" + digits + "00" << false;
        QTest::newRow("odd digit count") << "sha256:" + digits + "0" << false;
        QTest::newRow("not hexadecimal") << "sha256:" + digits.left(62) + "ZZ" << false;
        QTest::newRow("trailing colon") << "sha256:" + colons + ":" << false;
        QTest::newRow("two colons") << "sha256:" + QString(colons).replace(2, 1, "::") << false;
    }
    void pins()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto digest = vantrel::parseCertificatePin(text.toStdString());
        QCOMPARE(digest.has_value(), valid);
        if (valid) {
            QCOMPARE(digest->front(), std::uint8_t(0xAD));
            QCOMPARE(digest->back(), std::uint8_t(0x7C));
            // Written back, the pin reads the same.
            QCOMPARE(vantrel::parseCertificatePin(vantrel::certificatePinText(*digest)), digest);
        }
    }

    void combinations_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<TlsCredentialsProblem>("problem");
        QTest::newRow("nothing: the system's trust store") << ""
                                                           << ""
                                                           << "" << TlsCredentialsProblem::None;
        QTest::newRow("certificate and key") << ""
                                             << "t.crt"
                                             << "t.key" << TlsCredentialsProblem::None;
        QTest::newRow("certificate alone") << ""
                                           << "t.crt"
                                           << "" << TlsCredentialsProblem::CertificateWithoutKey;
        QTest::newRow("key alone") << ""
                                   << ""
                                   << "t.key" << TlsCredentialsProblem::KeyWithoutCertificate;
        QTest::newRow("malformed pin") << "sha256:00"
                                       << ""
                                       << "" << TlsCredentialsProblem::MalformedPin;
    }
    void combinations()
    {
        QFETCH(QString, pin);
        QFETCH(QString, cert);
        QFETCH(QString, key);
        QFETCH(TlsCredentialsProblem, problem);
        TlsCredentials credentials;
        credentials.pin = pin.toStdString();
        credentials.certFile = cert.toStdString();
        credentials.keyFile = key.toStdString();
        QCOMPARE(vantrel::checkTlsCredentials(credentials), problem);
    }

    // A site file's paths are taken from its folder; absolute ones and the pin stay.
    void pathsFromTheSiteFolder()
    {
        TlsCredentials credentials;
        credentials.caFile = "certs/ca.crt";
        credentials.certFile = "/etc/vantrel/tech.crt";
        credentials.keyFile = "../keys/tech.key";
        credentials.pin = "sha256:00";
        const TlsCredentials resolved =
            vantrel::resolveTlsCredentials(credentials, "/srv/sites/riverside");
        QCOMPARE(resolved.caFile, std::string("/srv/sites/riverside/certs/ca.crt"));
        QCOMPARE(resolved.certFile, std::string("/etc/vantrel/tech.crt"));
        QCOMPARE(resolved.keyFile, std::string("/srv/sites/keys/tech.key"));
        QCOMPARE(resolved.pin, credentials.pin);
    }

    // A key locked with a passphrase, however its PEM header is spaced, as OpenSSL
    // decrypts it; plain keys and look-alike lines are not locked.
    void encryptedKeys_data()
    {
        QTest::addColumn<QByteArray>("pem");
        QTest::addColumn<bool>("encrypted");
        const QByteArray rsaBegin = "-----BEGIN RSA PRIVATE KEY-----\n";
        const QByteArray rsaEnd = "MIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n";
        const QByteArray dekInfo = "DEK-Info: AES-256-CBC,0123456789ABCDEF0123456789ABCDEF\n\n";
        QTest::newRow("PKCS #8, encrypted")
            << QByteArray("-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF\n"
                          "-----END ENCRYPTED PRIVATE KEY-----\n")
            << true;
        QTest::newRow("PKCS #8, plain")
            << QByteArray("-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n")
            << false;
        QTest::newRow("traditional, as openssl writes it")
            << rsaBegin + "Proc-Type: 4,ENCRYPTED\n" + dekInfo + rsaEnd << true;
        QTest::newRow("traditional, no space")
            << rsaBegin + "Proc-Type:4,ENCRYPTED\n" + dekInfo + rsaEnd << true;
        QTest::newRow("traditional, tabs and blanks")
            << rsaBegin + "Proc-Type:\t4, ENCRYPTED \r\n" + dekInfo + rsaEnd << true;
        QTest::newRow("traditional, plain") << rsaBegin + rsaEnd << false;
        QTest::newRow("another Proc-Type")
            << rsaBegin + "Proc-Type: 4,MIC-CLEAR\n" + rsaEnd << false;
        QTest::newRow("ENCRYPTED only as a prefix")
            << rsaBegin + "Proc-Type: 4,ENCRYPTEDX\n" + rsaEnd << false;
    }
    void encryptedKeys()
    {
        QFETCH(QByteArray, pem);
        QFETCH(bool, encrypted);
        QCOMPARE(vantrel::pemKeyIsEncrypted(std::string_view(pem.constData(), pem.size())),
                 encrypted);
    }

    // A passphrase file's first line is the passphrase, blanks and all; its end, from
    // any editor, is not.
    void passphraseFileLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("passphrase");
        QTest::newRow("one line") << QByteArray("site secret\n") << QByteArray("site secret");
        QTest::newRow("CRLF") << QByteArray("site secret\r\n") << QByteArray("site secret");
        QTest::newRow("no line end") << QByteArray("site secret") << QByteArray("site secret");
        QTest::newRow("a second line") << QByteArray("first\nsecond\n") << QByteArray("first");
        QTest::newRow("blanks kept") << QByteArray(" pass \t\n") << QByteArray(" pass \t");
        QTest::newRow("a carriage return inside") << QByteArray("a\rb\n") << QByteArray("a\rb");
        QTest::newRow("empty first line") << QByteArray("\nsecond\n") << QByteArray();
    }
    void passphraseFileLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, passphrase);
        const std::string_view line =
            vantrel::passphraseFileLine(std::string_view(text.constData(), text.size()));
        QCOMPARE(QByteArray(line.data(), qsizetype(line.size())), passphrase);
    }
};

QTEST_APPLESS_MAIN(TlsCredentialsTest)
#include "tls_credentials_test.moc"
