#pragma once
// Certificates made by openssl for a test, as a site's administrator makes them: a CA of
// the site, the device server's certificate signed by it (for localhost and 127.0.0.1),
// the same server's certificate expired, not yet valid, and made out to another host, a
// technician's self-signed client certificate (allowed in a ser2net authdir) and a
// stranger's, and keys that must be refused: one others may read, one with a passphrase;
// the technician's key encrypted, as PKCS #8 and in the traditional form, both opened with
// kKeyPassphrase.
// Certificates that must be refused as well: one whose common name is the host but whose
// alternative names are not, one signed by an intermediate of an untrusted root, and a
// chain of 2.3 MB.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vantrel::testing {

// What the encrypted keys are locked with.
inline constexpr char kKeyPassphrase[] = "site secret";

class TestCertificates
{
public:
    static QString openssl() { return QStandardPaths::findExecutable(QStringLiteral("openssl")); }

    // False with the reason when openssl fails.
    bool make(QString* why)
    {
        why_ = why;
        const QString serverNames = QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1");
        QFile config(path(QStringLiteral("ca.cnf")));
        if (!config.open(QIODevice::WriteOnly))
            return failed(QStringLiteral("cannot write ") + config.fileName());
        // `openssl ca` is the one way openssl 3.0 gives a certificate chosen dates.
        config.write(
            "[ca]\ndefault_ca = site\n[site]\ndatabase = index.txt\nnew_certs_dir = .\nserial = "
            "serial\n"
            "default_md = sha256\npolicy = any\ncopy_extensions = copy\nunique_subject = no\n"
            "[any]\ncommonName = supplied\n");
        config.close();
        QFile(path(QStringLiteral("index.txt"))).open(QIODevice::WriteOnly);
        QFile serial(path(QStringLiteral("serial")));
        if (!serial.open(QIODevice::WriteOnly) || serial.write("1000\n") != 5)
            return failed(QStringLiteral("cannot write the CA's serial file"));
        serial.close();
        return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                    "ca.crt", "-days", "30", "-subj", "/CN=Riverside test CA"}) &&
               signed_("server", "/CN=localhost", serverNames, {"-days", "30"}) &&
               signed_("expired", "/CN=localhost", serverNames,
                       {"-startdate", "20200101000000Z", "-enddate", "20200201000000Z"}) &&
               signed_("future", "/CN=localhost", serverNames,
                       {"-startdate", "20900101000000Z", "-enddate", "20910101000000Z"}) &&
               signed_("otherhost", "/CN=gw-west.example",
                       QStringLiteral("subjectAltName=DNS:gw-west.example"), {"-days", "30"}) &&
               signed_("commonname", "/CN=127.0.0.1",
                       QStringLiteral("subjectAltName=DNS:other.example"), {"-days", "30"}) &&
               strayChain() && hugeChain() && selfSigned("client", "/CN=technician") &&
               selfSigned("stranger", "/CN=technician") &&
               run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-aes256",
                    "-pass", "pass:site secret", "-out", "locked.key"}) &&
               lockedWithoutSpace() &&
               run({"pkey", "-in", "client.key", "-aes256", "-passout", "pass:site secret", "-out",
                    "client-locked.key"}) &&
               allowClient() && keyModes();
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString path(const char* name) const { return path(QString::fromLatin1(name)); }
    // The folder ser2net's authdir option names.
    QString authDir() const { return path("auth"); }
    // The server certificate's SHA-256 as a pin (of the first certificate in `file`).
    QString serverPin(const char* file = "server.crt") const
    {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(openssl(), {QStringLiteral("x509"), QStringLiteral("-in"),
                                  QString::fromLatin1(file), QStringLiteral("-noout"),
                                  QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
        process.waitForFinished(30000);
        const QByteArray line = process.readAllStandardOutput().trimmed();
        return QStringLiteral("sha256:") + QString::fromLatin1(line.mid(line.indexOf('=') + 1));
    }

private:
    bool failed(const QString& why)
    {
        *why_ = why;
        return false;
    }

    bool run(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(openssl(), arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return failed(QStringLiteral("openssl %1: %2")
                              .arg(arguments.join(QLatin1Char(' ')),
                                   QString::fromLocal8Bit(process.readAll())));
        return true;
    }

    bool signed_(const QString& name, const QString& subject, const QString& names,
                 const QStringList& dates)
    {
        return run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                    name + ".csr", "-subj", subject, "-addext", names}) &&
               run(QStringList{"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.crt", "-keyfile",
                               "ca.key", "-in", name + ".csr", "-out", name + ".crt", "-notext"} +
                   dates);
    }

    bool selfSigned(const QString& name, const QString& subject)
    {
        return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
                    "-out", name + ".crt", "-days", "30", "-subj", subject});
    }

    // A server certificate for localhost signed by an intermediate whose root nobody
    // trusts; chained.crt holds the server's certificate and the intermediate's, as a
    // server sends them.
    bool strayChain()
    {
        const QStringList days{"-days", "30"};
        if (!run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "stray-root.key",
                  "-out", "stray-root.crt", "-days", "30", "-subj", "/CN=Stray root"}) ||
            !run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "stray-ca.key", "-out",
                  "stray-ca.csr", "-subj", "/CN=Stray intermediate", "-addext",
                  "basicConstraints=critical,CA:TRUE", "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"}) ||
            !run({"x509", "-req", "-in", "stray-ca.csr", "-CA", "stray-root.crt", "-CAkey",
                  "stray-root.key", "-set_serial", "2", "-copy_extensions", "copy", "-days", "30",
                  "-out", "stray-ca.crt"}) ||
            !run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "chained.key", "-out",
                  "chained.csr", "-subj", "/CN=localhost", "-addext",
                  "subjectAltName=DNS:localhost,IP:127.0.0.1"}) ||
            !run({"x509", "-req", "-in", "chained.csr", "-CA", "stray-ca.crt", "-CAkey",
                  "stray-ca.key", "-set_serial", "3", "-copy_extensions", "copy", "-days", "30",
                  "-out", "chained-leaf.crt"}))
            return false;
        return concatenate("chained.crt", {"chained-leaf.crt", "stray-ca.crt"}, 1);
    }

    // The server's certificate followed by 2,100 copies of the CA's, 2.3 MB: far more than
    // a TLS client takes.
    bool hugeChain()
    {
        return QFile::copy(path("server.key"), path("huge.key")) &&
               concatenate("huge.crt", {"server.crt", "ca.crt"}, 2100);
    }

    // The first file, then the second `copies` times (and any others once).
    bool concatenate(const char* target, const QStringList& files, int copies)
    {
        QFile out(path(target));
        if (!out.open(QIODevice::WriteOnly))
            return failed(QStringLiteral("cannot write ") + out.fileName());
        for (int i = 0; i < files.size(); ++i) {
            QFile in(path(files[i]));
            if (!in.open(QIODevice::ReadOnly))
                return failed(QStringLiteral("cannot read ") + in.fileName());
            const QByteArray bytes = in.readAll();
            for (int n = 0; n < (i == 1 ? copies : 1); ++n)
                out.write(bytes);
        }
        return true;
    }

    // A traditional PEM key with a passphrase whose header reads "Proc-Type:4,ENCRYPTED",
    // without the space, as OpenSSL still decrypts it.
    bool lockedWithoutSpace()
    {
        if (!run({"rsa", "-in", "client.key", "-aes256", "-traditional", "-passout",
                  "pass:site secret", "-out", "nospace.key"}))
            return false;
        QFile file(path("nospace.key"));
        if (!file.open(QIODevice::ReadOnly))
            return failed(QStringLiteral("cannot read nospace.key"));
        QByteArray pem = file.readAll();
        file.close();
        if (!pem.contains("Proc-Type: 4,ENCRYPTED"))
            return failed(QStringLiteral("openssl wrote no traditional encrypted key"));
        pem.replace("Proc-Type: 4,ENCRYPTED", "Proc-Type:4,ENCRYPTED");
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pem) != pem.size())
            return failed(QStringLiteral("cannot write nospace.key"));
        return true;
    }

    // ser2net takes a client whose certificate lies in AUTHDIR/<its CN>/allowed_certs.
    bool allowClient()
    {
        const QString allowed = path("auth/technician/allowed_certs");
        if (!QDir().mkpath(allowed) ||
            !QFile::copy(path("client.crt"), allowed + QStringLiteral("/client.crt")))
            return failed(QStringLiteral("cannot fill ") + allowed);
        return run({"rehash", allowed});
    }

    // Keys are their owner's alone, as ssh wants them; one copy is left open to all.
    bool keyModes()
    {
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        for (const char* key :
             {"client.key", "stranger.key", "locked.key", "nospace.key", "client-locked.key"}) {
            if (!QFile::setPermissions(path(key), ownerOnly))
                return failed(QStringLiteral("cannot set the mode of ") + path(key));
        }
        if (!QFile::copy(path("client.key"), path("open.key")) ||
            !QFile::setPermissions(path("open.key"),
                                   ownerOnly | QFile::ReadGroup | QFile::ReadOther))
            return failed(QStringLiteral("cannot make open.key"));
        return true;
    }

    QTemporaryDir dir_;
    QString* why_ = nullptr;
};

} // namespace vantrel::testing

// In a test's initTestCase: `holder` (a std::unique_ptr<TestCertificates>) made, or the test
// skipped where openssl is missing.
#define MAKE_TEST_CERTIFICATES(holder)                                                             \
    do {                                                                                           \
        if (vantrel::testing::TestCertificates::openssl().isEmpty())                               \
            QSKIP("openssl is not installed (bash scripts/deps.sh --test installs it)");           \
        (holder) = std::make_unique<vantrel::testing::TestCertificates>();                         \
        QString why_;                                                                              \
        QVERIFY2((holder)->make(&why_), qPrintable(why_));                                         \
    } while (false)
