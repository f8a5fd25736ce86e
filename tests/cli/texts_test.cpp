// The English words, shared by both front ends, for what the core and the link report as
// data. The refusals of settings files are worded for the same table of files the core's
// test reads (tests/common/settings_file_cases.h).
#include "core/config_commands.h"
#include "link/firmware_image.h"
#include "texts/firmware_texts.h"
#include "texts/port_texts.h"
#include "texts/record_texts.h"
#include "texts/settings_texts.h"
#include "texts/site_texts.h"

#include "common/settings_file_cases.h"

#include <QtTest>

#include <variant>

// Makes SiteFault known to Qt's meta-type system, so that the includeFaults table can carry whole
// faults in a column and QFETCH can take them out by type. The macro belongs outside every
// namespace, hence its place here with the qualified name.
Q_DECLARE_METATYPE(vantrel::SiteFault)

class TextsTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs a slot with its "_data" twin by name and runs the slot once per row. The shared
    // table has to fill the columns "file" and "error", since settingsFile() fetches them by those
    // names.
    void settingsFile_data() { vantrel::testing::addSettingsFileRows(); }
    // An empty "error" in a row means the file has to be accepted; any other text has to occur in
    // the wording of the refusal.
    void settingsFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        // The length is passed explicitly, so a NUL byte inside a row's file does not cut it
        // short. The view borrows the bytes of `file`, which lives until the slot returns.
        const auto read =
            vantrel::ReadSettingsFile(std::string_view(file.constData(), std::size_t(file.size())));
        // Checks both directions at once: a refusal where none is expected fails, and so does a
        // file accepted against expectation. QCOMPARE returns from the slot on failure, so past
        // the early return below the variant is sure to hold the error that std::get takes.
        QCOMPARE(std::holds_alternative<vantrel::SettingsFileError>(read), !error.isEmpty());
        if (error.isEmpty())
            return;
        const QString message =
            vantrel::texts::settingsFileError(std::get<vantrel::SettingsFileError>(read));
        // The row gives a part of the message, not the whole, so surrounding words may change
        // without touching the table. On failure the full message is printed.
        QVERIFY2(message.contains(error), qPrintable(message));
    }

    // audit and apply's plan show one card line per family, in the order of the differences,
    // also when the family's format and its arguments both differ.
    void cardLines_data()
    {
        // The form travels as an int and is cast back to CardLineForm in cardLines(), which spares
        // the enum a meta-type declaration of its own.
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("lines");
        using Form = vantrel::texts::CardLineForm;
        // Both rows expect the same two families in the same order from one list of differences;
        // the forms differ in how held and wanted values are joined.
        QTest::newRow("audit") << int(Form::HereOnFile)
                               << QStringList{"    Mifare card line: \"M:1A\" here, \"1A\" on file",
                                              "    Default card line: \"A\" here, \"B\" on file"};
        QTest::newRow("apply") << int(Form::Arrow)
                               << QStringList{"    Mifare card line: \"M:1A\" -> \"1A\"",
                                              "    Default card line: \"A\" -> \"B\""};
    }
    void cardLines()
    {
        QFETCH(int, form);
        QFETCH(QStringList, lines);
        // The held and wanted lines are passed with their quotation marks already in them, and the
        // expected texts show them just once.
        const auto card = [](const char* key, int family, const char* held, const char* wanted) {
            vantrel::SettingDifference d;
            d.key = key;
            d.family = family;
            d.hasCardLines = true;
            d.heldCardLine = held;
            d.wantedCardLine = wanted;
            return d;
        };
        // A difference whose hasCardLines stays at its default: neither expected list has a line
        // for it.
        vantrel::SettingDifference wiegand;
        wiegand.key = "ZWGD";
        // Four differences give two lines: ZWGD gives none, ZFMM and ZARM share family 2 and merge
        // into one Mifare line, and ZFMT of family 0 gives the Default line. Family 2 stands
        // before 0 on purpose: output sorted by family number would fail here.
        const std::vector<vantrel::SettingDifference> differences = {
            wiegand, card("ZFMM", 2, "\"M:1A\"", "\"1A\""), card("ZARM", 2, "\"M:1A\"", "\"1A\""),
            card("ZFMT", 0, "\"A\"", "\"B\"")};
        QCOMPARE(vantrel::texts::cardLines(differences, vantrel::texts::CardLineForm(form)), lines);
    }

    // A site's refused settings or ROM file is worded as write and flash word that file, at
    // the place the site names it.
    void siteFaults()
    {
        using namespace vantrel;
        // The place {3, 12} names no file, so the name handed to siteFaultAt stands in front:
        // "site.toml:3:12:". The refused file's own path follows, then the wording of the nested
        // settings error with its member.
        SiteFault settings;
        settings.kind = SiteFault::Kind::SettingsRefused;
        settings.where = {3, 12};
        settings.path = "/site/broken.json";
        settings.settingsError.kind = SettingsFileError::Kind::NotWiegandBits;
        settings.settingsError.member = "wiegand";
        QCOMPARE(texts::siteFaultAt(QStringLiteral("site.toml"), settings),
                 QStringLiteral("site.toml:3:12: /site/broken.json: \"wiegand\" must be a Wiegand "
                                "bit count: 26, 34, "
                                "37, 40, 42, 50 or 58"));
        // siteFault words the fault without a place, so the text starts at the ROM file's path.
        // The expected text is built with romProblem itself: this checks that the two agree,
        // whatever the words are.
        SiteFault rom;
        rom.kind = SiteFault::Kind::RomRefused;
        rom.path = "/site/bad.ROM";
        rom.romProblem = RomProblem::TooShort;
        QCOMPARE(texts::siteFault(rom),
                 QStringLiteral("/site/bad.ROM: ") + texts::romProblem(RomProblem::TooShort));
        // The second value is the name that was asked for, the third the near match offered after
        // "did you mean".
        TargetFault door{TargetFault::Kind::UnknownDoor, "lobby-esat", "lobby-east"};
        QCOMPARE(texts::targetFault(door),
                 QStringLiteral("the site has no door 'lobby-esat'; did you mean "
                                "'lobby-east'? ('vantrel-cli doors' lists them)"));
    }

    // The faults of a site over several files: each at its own file's place, a name given
    // twice with the other place (in the site file itself, or in another included file).
    void includeFaults_data()
    {
        using namespace vantrel;
        QTest::addColumn<SiteFault>("fault");
        QTest::addColumn<QString>("text");
        // Sets what every row has, the kind and the place; each row then fills in the members its
        // kind of fault is worded from.
        const auto fault = [](SiteFault::Kind kind, SourcePlace where) {
            SiteFault f;
            f.kind = kind;
            f.where = std::move(where);
            return f;
        };
        // The fault's place names its own file, which wins over the "site.toml" that
        // includeFaults() passes in. The other place, {7, 1}, names none and so falls back to
        // "site.toml:7:1". The member "doors" is worded in the singular.
        SiteFault door = fault(SiteFault::Kind::NameTakenTwice, {4, 1, "wings/b.toml"});
        door.name = "d1";
        door.member = "doors";
        door.otherWhere = {7, 1};
        QTest::newRow("a door named twice, first in the site file")
            << door << "wings/b.toml:4:1: door \"d1\" is named twice: it is also at site.toml:7:1";
        // Both places name an included file here, so the site file's name must not appear in the
        // text at all.
        SiteFault group = fault(SiteFault::Kind::NameTakenTwice, {2, 9, "wings/b.toml"});
        group.name = "lobby";
        group.member = "groups";
        group.otherWhere = {1, 9, "wings/a.toml"};
        QTest::newRow("a group named twice, first in an included file")
            << group
            << "wings/b.toml:2:9: group \"lobby\" is named twice: it is also at wings/a.toml:1:9";
        // The pattern is shown twice, once in quotation marks as the value of "include" and once
        // in parentheses; detail and path both hold it.
        SiteFault nothing = fault(SiteFault::Kind::IncludeRefused, {1, 12});
        nothing.include = SiteFault::Include::NoMatch;
        nothing.detail = nothing.path = "wings/*.tml";
        QTest::newRow("a pattern matching nothing")
            << nothing
            << "site.toml:1:12: \"wings/*.tml\" of \"include\" matches no file "
               "(wings/*.tml)";
        SiteFault record = fault(SiteFault::Kind::TopFileOnly, {1, 1, "wings/a.toml"});
        record.member = "record";
        QTest::newRow("the record in an included file")
            << record
            << "wings/a.toml:1:1: \"record\" is the site file's own, never an "
               "included file's";
        // The place is that of the "include" in the site file, while path names a file the pattern
        // led to. The limit of 1000 counts the site file too.
        SiteFault many = fault(SiteFault::Kind::IncludeRefused, {1, 12});
        many.include = SiteFault::Include::TooManyFiles;
        many.path = "many/f0999.toml";
        QTest::newRow("too many files")
            << many
            << "site.toml:1:12: many/f0999.toml: a site is read from at most 1000 "
               "files, the site file and those it includes";
    }
    void includeFaults()
    {
        QFETCH(vantrel::SiteFault, fault);
        QFETCH(QString, text);
        QCOMPARE(vantrel::texts::siteFaultAt(QStringLiteral("site.toml"), fault), text);
    }

    // A second apply says who runs the first; what a lock file says is shown, never let loose
    // on the terminal.
    void siteLockRefusals()
    {
        using namespace vantrel;
        using K = SiteLockRefusal::Kind;
        // Process id, user, host and time of the holder go into the message; the holder's last
        // value is not part of the expected text.
        SiteLockRefusal held{K::HeldByAnother,
                             "/site/record.jsonl.lock",
                             {4242, "ana", "laptop-7", "2027-01-03T17:45:31Z", "0123456789abcdef"},
                             {}};
        QCOMPARE(texts::siteLockRefusal(held),
                 QStringLiteral("another apply on this site is running (pid 4242, user ana, host "
                                "laptop-7, since 2027-01-03T17:45:31Z)"));
        // ESC ] 0 ; text BEL is the sequence that sets a terminal's window title. Printed raw it
        // would act on the terminal, so the expected text has both control characters spelled out
        // as \x1b and \x07 and the printable ones unchanged.
        held.holder.host = QStringLiteral("x\x1b]0;owned\x07");
        QCOMPARE(texts::siteLockRefusal(held),
                 QStringLiteral("another apply on this site is running (pid 4242, user ana, host "
                                "x\\x1b]0;owned\\x07, since 2027-01-03T17:45:31Z)"));
        // With nothing known of the holder, the message falls back to the path of the lock file
        // instead of showing empty fields.
        held.holder = {};
        QCOMPARE(texts::siteLockRefusal(held),
                 QStringLiteral("another apply on this site is running (/site/record.jsonl.lock "
                                "is locked)"));
        // Here the last value, the system's own words, ends the message; the holder stays empty
        // because no other run is involved.
        const SiteLockRefusal cannot{
            K::CannotMake, "/site/record.jsonl.lock", {}, "Permission denied"};
        QCOMPARE(texts::siteLockRefusal(cannot),
                 QStringLiteral("/site/record.jsonl.lock: cannot lock the site's record: "
                                "Permission denied"));
        const SiteLockRefusal taken{K::NotALockFile, "/site/record.jsonl.lock", {}, {}};
        QCOMPARE(texts::siteLockRefusal(taken),
                 QStringLiteral("/site/record.jsonl.lock: cannot lock the site's record: the name "
                                "is taken by a file that is no lock file; move it away"));
    }

    // The record's skipped lines by number: neighbours run together, the rest counted.
    void recordLineNumbers_data()
    {
        // "named" holds the line numbers that are known one by one, "count" the total of skipped
        // lines. The total may be larger than the list, and the difference is worded as "more".
        QTest::addColumn<std::vector<std::int64_t>>("named");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << std::vector<std::int64_t>{2} << qint64(1) << "line 2";
        QTest::newRow("two apart")
            << std::vector<std::int64_t>{2, 5} << qint64(2) << "lines 2 and 5";
        // 7, 8 and 9 follow one another and become 7-9; 3 and 12 stand alone. The last item is
        // joined with "and", the others with commas.
        QTest::newRow("runs") << std::vector<std::int64_t>{3, 7, 8, 9, 12} << qint64(5)
                              << "lines 3, 7-9 and 12";
        // Three lines are named out of 903, which leaves 903 - 3 = 900 to be counted. The run 1-3
        // is still drawn together.
        QTest::newRow("more than named")
            << std::vector<std::int64_t>{1, 2, 3} << qint64(903) << "lines 1-3 and 900 more";
    }
    void recordLineNumbers()
    {
        QFETCH(std::vector<std::int64_t>, named);
        QFETCH(qint64, count);
        QFETCH(QString, text);
        std::vector<vantrel::SkippedRecordLine> lines;
        lines.reserve(named.size());
        // The wording needs just the number of each line, so the second member stays empty.
        for (const std::int64_t n : named)
            lines.push_back({n, {}});
        QCOMPARE(vantrel::texts::recordLineNumbers(lines, count), text);
    }

    // Every command words the conversation's outcomes alike: the time-outs from their
    // constants, a block counted from 1 of all blocks.
    void conversation()
    {
        using namespace vantrel;
        QCOMPARE(texts::readNotAnswered(), QStringLiteral("ZGET: no reply within 5000 ms"));
        QCOMPARE(texts::notAcknowledged("ZNOC", std::chrono::milliseconds{1000}),
                 QStringLiteral("ZNOC: no acknowledgement within 1000 ms"));
        QCOMPARE(texts::keyAndName("ZFMM"), QStringLiteral("ZFMM (format Mifare)"));
        QCOMPARE(texts::heldOtherValues({"ZNOC", "ZARE"}),
                 QStringLiteral("verify: the reader holds other values for ZNOC (no-card text), "
                                "ZARE (arguments Em Marine)"));

        // failedBlock counts from 0 and the message from 1, so 8 is worded as "block 9 of 20". The
        // lost port takes precedence over the result, which says that the block was not
        // acknowledged.
        UploadOutcome lost;
        lost.result = kUploadBlockNotAcknowledged;
        lost.portLost = true;
        lost.failedBlock = 8;
        QCOMPARE(texts::uploadFailure(lost, 20),
                 QStringLiteral("block 9 of 20: the port went away; the reader waits in its "
                                "boot-loader for a new upload"));
        // The same result and the same block, now with the port still there: the message names the
        // missing answer and its time-out instead.
        UploadOutcome silent = lost;
        silent.portLost = false;
        QCOMPARE(texts::uploadFailure(silent, 20),
                 QStringLiteral("block 9 of 20: no ASK106 within 2000 ms"));
        // An untouched outcome stands for success, and a single block is worded in the singular.
        UploadOutcome done;
        QCOMPARE(texts::uploadFailure(done, 1), QStringLiteral("firmware loaded (1 block)"));

        PortOpenFailure late;
        late.cause = PortOpenFailure::Cause::ConnectTimeout;
        late.device = QStringLiteral("192.0.2.1:4001");
        QCOMPARE(texts::openFailure(late),
                 QStringLiteral("cannot open the port: 192.0.2.1:4001: no answer within 3 s"));
        QCOMPARE(texts::romProblem(RomProblem::TooLarge),
                 QStringLiteral("not a ROM file: larger than 16 MiB"));
    }

    // flash and station word an upload's progress alike: the time left once a block is
    // done, rounded up, and none once the last block is.
    void firmwareProgress_data()
    {
        // At 25 of 114 blocks after 6000 ms, a block takes 240 ms; the 89 left need 21360 ms,
        // which is rounded up to 22 s. The percentage is rounded down: 21.9 gives 21%. With 0
        // blocks done there is no pace to reckon from, so no time is given.
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<QString>("said");
        QTest::newRow("greeted") << 0 << 114 << 300 << "block 0 of 114, 0%";
        QTest::newRow("under way") << 25 << 114 << 6000 << "block 25 of 114, 21%, 22 s left";
        // One block in 1 ms leaves 2 ms for the other two; rounding up makes that 1 s, so work
        // still to do is not worded as 0 s left.
        QTest::newRow("a fast start") << 1 << 3 << 1 << "block 1 of 3, 33%, 1 s left";
        QTest::newRow("the last") << 114 << 114 << 27000 << "block 114 of 114, 100%";
    }
    void firmwareProgress()
    {
        QFETCH(int, done);
        QFETCH(int, blocks);
        QFETCH(int, elapsedMs);
        QFETCH(QString, said);
        QCOMPARE(
            vantrel::texts::firmwareProgress(done, blocks, std::chrono::milliseconds{elapsedMs}),
            said);
    }

    // A line that went away is said by what the link reports of it: the system's words,
    // the server's close, and inside TLS what the close means.
    void lineLoss_data()
    {
        using vantrel::LineLoss;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("said");
        // The kind goes into the table as an int and is cast back in lineLoss(). An empty
        // systemText means the system gave no words.
        const auto row = [](const char* name, LineLoss::Kind kind, const char* systemText,
                            const char* said) {
            QTest::newRow(name) << int(kind) << QString::fromUtf8(systemText)
                                << QString::fromUtf8(said);
        };
        row("system", LineLoss::Kind::System, "Input/output error",
            "the port went away (Input/output error)");
        // Without the system's words the parentheses go as well, rather than being left empty.
        row("system, no words", LineLoss::Kind::System, "", "the port went away");
        // The system does give words here, but the expected text leaves them out in favour of what
        // the loss means to the user.
        row("the device gone", LineLoss::Kind::DeviceGone, "Inappropriate ioctl for device",
            "the port is gone (the device was unplugged, or its other end closed)");
        // Closed on our first bytes without a word: how a TLS port is named, never probed.
        row("server closed", LineLoss::Kind::ServerClosed, "",
            "the port went away (the device server closed the connection without a word; a TLS "
            "port is named rfc2217+tls://gw:7004)");
        // The server gave no reason, so the text offers the client certificate as a possibility.
        // The next two rows are the kinds where the reason is known, and they state it outright.
        row("closed after TLS began, no alert", LineLoss::Kind::ClosedAfterTlsBegan, "",
            "the port went away (the device server closed the connection right after TLS began, "
            "without saying why: if it wants a client certificate, give --cert FILE --key "
            "FILE)");
        row("no client certificate", LineLoss::Kind::ClientCertificateRequired, "",
            "the port went away (the device server closed the connection after TLS began: it asks "
            "for a client "
            "certificate and none was given)");
        row("client certificate refused", LineLoss::Kind::ClientCertificateRefused, "",
            "the port went away (the device server closed the connection after TLS began: it "
            "refused the client "
            "certificate)");
        row("TLS on a plain name", LineLoss::Kind::TlsOnPlainName, "",
            "the port went away (the device server speaks TLS: name it rfc2217+tls://gw:7004)");
        // This text uses both names set in lineLoss(): the device as it was given, then the
        // suggested name to use in its place.
        row("telnet on a raw name", LineLoss::Kind::TelnetOnRawPort, "",
            "the port went away (gw:7004: a telnet (RFC 2217) port, not raw TCP: name it "
            "rfc2217+tls://gw:7004)");
    }
    void lineLoss()
    {
        QFETCH(int, kind);
        QFETCH(QString, systemText);
        QFETCH(QString, said);
        // Device and suggested name are set for each row alike, so the rows whose text shows
        // neither also check that these names stay out of it.
        vantrel::LineLoss loss;
        loss.kind = vantrel::LineLoss::Kind(kind);
        loss.systemText = systemText;
        loss.device = QStringLiteral("gw:7004");
        loss.suggestedName = QStringLiteral("rfc2217+tls://gw:7004");
        QCOMPARE(vantrel::texts::portWentAway(loss), said);
        // Called without a loss, the function gives the bare sentence, the same as for a system
        // loss without words.
        QCOMPARE(vantrel::texts::portWentAway(), QStringLiteral("the port went away"));
    }
};

// Runs the slots under a QCoreApplication, so the test needs no display. The .moc include that
// follows is needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TextsTest)
#include "texts_test.moc"
