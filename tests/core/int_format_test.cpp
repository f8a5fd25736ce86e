// The integer formatter must write exactly what the C library's printf writes for every
// format it accepts, and refuse every format that would read a value as anything but an
// int or read beyond the eighth value. snprintf is the reference here and only here.
#include "core/int_format.h"

#include <QtTest>

#include <climits>
#include <cstdio>
#include <random>

using vantrel::FormatInts;
using vantrel::FormatValues;

// addColumn and QFETCH carry the values through Qt's meta-type system. The macro has to stand
// outside any namespace and before the first use of the type there.
Q_DECLARE_METATYPE(FormatValues)

namespace {

// Formats the text with snprintf, passing all eight values whatever the format uses; C ignores
// surplus arguments. Call it only with a format FormatInts has accepted: a %s or a ninth
// conversion would make snprintf read something that was not passed.
QByteArray reference(const std::string& format, const FormatValues& v)
{
    // Eight conversions at the largest width of 255 come to 2040 characters, so the buffer leaves
    // ample room for the literal text between them.
    char buf[8192];
    const int n = std::snprintf(buf, sizeof buf, format.c_str(), v[0], v[1], v[2], v[3], v[4], v[5],
                                v[6], v[7]);
    // snprintf returns the length it needed, so a result of sizeof buf or more means the text was
    // cut. The marker then makes the comparison fail instead of matching a shortened text.
    if (n < 0 || n >= int(sizeof buf))
        return QByteArray("<snprintf failed>");
    // The explicit length keeps a NUL written by %c, which would otherwise end the expected text
    // early.
    return QByteArray(buf, n);
}

// The values sit on both sides of the 8, 16 and 32 bit limits, where h and hh change the result or
// its sign. 0x44332211 has four different bytes, so a wrong cut shows: %hhx must give 11 and %hx
// 2211.
const std::int32_t kInteresting[] = {0,
                                     1,
                                     -1,
                                     INT_MIN,
                                     INT_MAX,
                                     INT_MIN + 1,
                                     127,
                                     128,
                                     -128,
                                     255,
                                     256,
                                     -129,
                                     32767,
                                     32768,
                                     -32768,
                                     65535,
                                     65536,
                                     0x11,
                                     0x2211,
                                     0x44332211,
                                     std::int32_t(0x88776655u),
                                     std::int32_t(0x80000000u),
                                     std::int32_t(0xFFFFFF00u),
                                     'A',
                                     7,
                                     10};

// One random conversion; `feed` receives the indices of values consumed by '*'.
std::string randomConversion(std::mt19937& rng, int& used, std::vector<std::pair<int, bool>>& stars)
{
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const char conv = "diuoxXc"[pick(7)];
    std::string s = "%";
    // Up to three flags are drawn and may repeat or contradict each other, such as '-' with '0',
    // so precedence between flags is tested as well.
    for (int k = pick(4); k > 0; --k)
        s.push_back("-+ #0"[pick(5)]);
    switch (pick(4)) {
    case 0:
        break;
    case 1:
        // A drawn 0 is not a width but one more '0' flag, which is valid in that place too.
        s += std::to_string(pick(12));
        break;
    case 2:
        s += std::to_string(pick(60));
        break;
    case 3:
        // A star takes one value and the conversion after it another, so a star is added only
        // while index 7 stays free for the conversion. Otherwise the piece simply goes without a
        // width.
        if (used < 7) {
            s += "*";
            // Indices are handed out in the order printf consumes them: width, precision, then the
            // converted value. The flag records that this star is a width, as the two kinds need
            // different ranges.
            stars.emplace_back(used++, true);
        }
        break;
    }
    switch (pick(5)) {
    case 0:
    case 1:
        break;
    case 2:
        // A dot without digits means precision 0, which is not the same as no precision: the value
        // 0 then prints no digits.
        s += ".";
        break;
    case 3:
        s += "." + std::to_string(pick(20));
        break;
    case 4:
        if (used < 7) {
            s += ".*";
            stars.emplace_back(used++, false);
        }
        break;
    }
    // A length modifier on %c is refused by the formatter, so none may be generated. For the other
    // conversions h and hh each come up in one case of five.
    if (conv != 'c') {
        const int l = pick(5);
        if (l == 0)
            s += "h";
        else if (l == 1)
            s += "hh";
    }
    s.push_back(conv);
    // The converted value is counted last because the stars of the same conversion take theirs
    // before it.
    ++used;
    return s;
}

} // namespace

class IntFormatTest : public QObject
{
    Q_OBJECT
private slots:
    void matchesSnprintfOnGeneratedFormats()
    {
        // The fixed seed repeats the same formats on each run, so a failure can be reproduced. The
        // distributions are left to the standard library, so another library may draw other
        // formats from it.
        std::mt19937 rng(0x5EED1234);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        for (int round = 0; round < 20000; ++round) {
            std::string format;
            int used = 0;
            std::vector<std::pair<int, bool>> stars;
            const int pieces = 1 + pick(6);
            // Six pieces could ask for up to 18 values, so generation stops once eight are used.
            // With seven used a conversion still fits, because it then gets no star and takes the
            // last value.
            for (int p = 0; p < pieces && used < 8; ++p) {
                switch (pick(4)) {
                case 0:
                    format += "ab ";
                    break;
                case 1:
                    format += "%%";
                    break;
                default:
                    format += randomConversion(rng, used, stars);
                    break;
                }
            }
            FormatValues values{};
            for (auto& v : values)
                v = pick(3) == 0 ? std::int32_t(rng())
                                 : kInteresting[pick(int(std::size(kInteresting)))];
            // Star values are overwritten after the general fill, as most of the others would
            // exceed 255 and be refused. Widths run from -40 to 40 and precisions from -10 to 20,
            // so left alignment and the negative precision that counts as none both occur.
            for (const auto& [index, isWidth] : stars)
                values[index] = isWidth ? pick(81) - 40 : pick(31) - 10;
            const auto ours = FormatInts(format, values);
            // Every generated format is valid, so a refusal is a failure in itself. The check also
            // has to come before reference, which relies on an accepted format.
            QVERIFY2(ours.ok(), (format + " -> " + ours.error).c_str());
            const QByteArray expected = reference(format, values);
            if (QByteArray::fromStdString(ours.text) != expected) {
                QByteArray detail = QByteArray("format ") + format.c_str() + " values";
                for (auto v : values)
                    detail += " " + QByteArray::number(v);
                // The text goes through "%s" because it contains the generated format, whose
                // percent signs would otherwise be taken as conversions. It is printed before
                // QCOMPARE, which leaves the test at the first mismatch.
                qWarning("%s", detail.constData());
                QCOMPARE(QByteArray::fromStdString(ours.text), expected);
            }
        }
    }

    // Golden cases that the generator may hit only rarely: extremes of int and of each flag.
    void edgeFormats_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<FormatValues>("values");
        auto one = [](std::int32_t v) { return FormatValues{v}; };
        QTest::newRow("INT_MIN %d") << QByteArray("%d") << one(INT_MIN);
        QTest::newRow("INT_MIN %+015d") << QByteArray("%+015d") << one(INT_MIN);
        // The low 16 bits of INT_MIN are all zero, so the expected text is "0".
        QTest::newRow("INT_MIN %hd") << QByteArray("%hd") << one(INT_MIN);
        QTest::newRow("2^31 as %u") << QByteArray("%u") << one(INT_MIN);
        QTest::newRow("-1 %#o") << QByteArray("%#o") << one(-1);
        QTest::newRow("-1 %#X") << QByteArray("%#X") << one(-1);
        QTest::newRow("0 %#x") << QByteArray("%#x") << one(0);
        // Precision 0 would print nothing for the value 0, but '#' with %o demands a leading zero,
        // so a single "0" remains. The next row, without '#', gives "[]".
        QTest::newRow("0 %#.0o") << QByteArray("%#.0o") << one(0);
        QTest::newRow("0 %.0d") << QByteArray("[%.0d]") << one(0);
        QTest::newRow("0 %5.0d") << QByteArray("[%5.0d]") << one(0);
        // The sign survives even though no digit is printed: the result is "[+]".
        QTest::newRow("0 %+.0d") << QByteArray("[%+.0d]") << one(0);
        // A precision switches the '0' flag off, so the field is filled with blanks: "[    -005]".
        QTest::newRow("0 flag with precision") << QByteArray("[%08.3d]") << one(-5);
        QTest::newRow("minus beats zero") << QByteArray("[%-08d]") << one(-5);
        QTest::newRow("plus beats space") << QByteArray("[% +d]") << one(5);
        QTest::newRow("%c zero flag pads blanks") << QByteArray("[%05c]") << one('A');
        QTest::newRow("%c precision ignored") << QByteArray("[%.0c]") << one('A');
        // %c writes only the low byte of its value, here 0xC1.
        QTest::newRow("%c high byte") << QByteArray("%c") << one(0x1C1);
        QTest::newRow("%c NUL written") << QByteArray("a%cb") << one(0);
        QTest::newRow("%hhx of -1") << QByteArray("%hhx") << one(-1);
        // 200 does not fit a signed char and becomes 200 - 256 = -56. In the next row 70000 is cut
        // to 16 bits, 70000 - 65536 = 4464.
        QTest::newRow("%hhd of 200") << QByteArray("%hhd") << one(200);
        QTest::newRow("%hu of 70000") << QByteArray("%hu") << one(70000);
        // A negative star width means left alignment in the width without its sign: "[42    ]". A
        // negative star precision, in the next row, counts as none given.
        QTest::newRow("negative star width") << QByteArray("[%*d]") << FormatValues{-6, 42};
        QTest::newRow("negative star precision") << QByteArray("[%.*d]") << FormatValues{-3, 42};
        // Width 9, precision 4 and value 0xAB are taken in that order, giving five blanks and then
        // "00ab".
        QTest::newRow("star width and precision")
            << QByteArray("[%*.*x]") << FormatValues{9, 4, 0xAB};
        // 255 is the last width and precision accepted, from digits or from a star; refused_data
        // holds the first values beyond it.
        QTest::newRow("largest width") << QByteArray("%255d") << one(1);
        QTest::newRow("largest precision") << QByteArray("%.255x") << one(-1);
        QTest::newRow("star width 255") << QByteArray("%*d") << FormatValues{255, 3};
        QTest::newRow("star width -255") << QByteArray("%*d") << FormatValues{-255, 3};
        QTest::newRow("eight conversions")
            << QByteArray("%d%i%u%o%x%X%c%d") << FormatValues{1, -2, 3, 8, 255, 255, 'z', INT_MIN};
        QTest::newRow("default format")
            << QByteArray("%02X %02X %02X %02X %02X %02X %02X %02X\r\n")
            << FormatValues{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        QTest::newRow("percent only") << QByteArray("100%% %%%%") << FormatValues{};
        // Flags end at the first character that is none, so 12 is the width. '-' overrules '0',
        // and '+' and blank do nothing for %x, which leaves "0xbeef" followed by six blanks.
        QTest::newRow("repeated flags") << QByteArray("[%--++  ##00 12x]") << one(0xBEEF);
        QTest::newRow("control and high bytes") << QByteArray("\x01\t\xFF%d\x7F") << one(7);
    }
    void edgeFormats()
    {
        QFETCH(QByteArray, format);
        QFETCH(FormatValues, values);
        const std::string f(format.constData(), std::size_t(format.size()));
        const auto ours = FormatInts(f, values);
        QVERIFY2(ours.ok(), ours.error.c_str());
        QCOMPARE(QByteArray::fromStdString(ours.text), reference(f, values));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<FormatValues>("values");
        QTest::addColumn<QByteArray>("error");
        const FormatValues none{};
        // The valid start "A%dB" must leave no output behind, since refused also demands an empty
        // text.
        QTest::newRow("%s") << QByteArray("A%dB%s") << none
                            << QByteArray("Error format: %s not allowed");
        QTest::newRow("%n") << QByteArray("%n") << none
                            << QByteArray("Error format: %n not allowed");
        QTest::newRow("%hn") << QByteArray("%hn") << none
                             << QByteArray("Error format: %hn not allowed");
        QTest::newRow("%p") << QByteArray("%p") << none
                            << QByteArray("Error format: %p not allowed");
        // The message names only the length modifier and the conversion; width and precision are
        // left out. "%08llx" is likewise reported as %llx.
        QTest::newRow("%f") << QByteArray("%5.2f") << none
                            << QByteArray("Error format: %f not allowed");
        QTest::newRow("%e") << QByteArray("%e") << none
                            << QByteArray("Error format: %e not allowed");
        QTest::newRow("%G") << QByteArray("%G") << none
                            << QByteArray("Error format: %G not allowed");
        QTest::newRow("%a") << QByteArray("%a") << none
                            << QByteArray("Error format: %a not allowed");
        QTest::newRow("%Lf") << QByteArray("%Lf") << none
                             << QByteArray("Error format: %Lf not allowed");
        QTest::newRow("%S") << QByteArray("%S") << none
                            << QByteArray("Error format: %S not allowed");
        QTest::newRow("%C") << QByteArray("%C") << none
                            << QByteArray("Error format: %C not allowed");
        // In glibc %m takes no argument and prints the text for errno, so it is refused although
        // it would read no value.
        QTest::newRow("%m") << QByteArray("%m") << none
                            << QByteArray("Error format: %m not allowed");
        QTest::newRow("%ld") << QByteArray("%ld") << none
                             << QByteArray("Error format: %ld not allowed");
        QTest::newRow("%llx") << QByteArray("%08llx") << none
                              << QByteArray("Error format: %llx not allowed");
        QTest::newRow("%jd") << QByteArray("%jd") << none
                             << QByteArray("Error format: %jd not allowed");
        QTest::newRow("%zu") << QByteArray("%zu") << none
                             << QByteArray("Error format: %zu not allowed");
        QTest::newRow("%td") << QByteArray("%td") << none
                             << QByteArray("Error format: %td not allowed");
        QTest::newRow("%qd") << QByteArray("%qd") << none
                             << QByteArray("Error format: %qd not allowed");
        QTest::newRow("%Ld") << QByteArray("%Ld") << none
                             << QByteArray("Error format: %Ld not allowed");
        // h and hh are the only modifiers accepted. A longer run is not shortened to a valid one
        // but is named whole in the message.
        QTest::newRow("%hhhd") << QByteArray("%hhhd") << none
                               << QByteArray("Error format: %hhhd not allowed");
        QTest::newRow("%lc") << QByteArray("%lc") << none
                             << QByteArray("Error format: %lc not allowed");
        QTest::newRow("%hc") << QByteArray("%hc") << none
                             << QByteArray("Error format: %hc not allowed");
        // A position would let a format pick values out of order, past the count kept from left to
        // right. It is refused on the conversion and on either star.
        QTest::newRow("positional")
            << QByteArray("%1$d") << none << QByteArray("Error format: positional not allowed");
        QTest::newRow("positional star width")
            << QByteArray("%*2$d") << none << QByteArray("Error format: positional not allowed");
        QTest::newRow("positional star precision")
            << QByteArray("%.*2$d") << none << QByteArray("Error format: positional not allowed");
        QTest::newRow("nine conversions") << QByteArray("%d%d%d%d%d%d%d%d%d") << none
                                          << QByteArray("Error format: more than 8 values");
        // Each "%*d" takes two values, so four of them use all eight and the star of the fifth
        // asks for the ninth.
        QTest::newRow("stars use up values")
            << QByteArray("%*d%*d%*d%*d%*d") << FormatValues{1, 1, 1, 1, 1, 1, 1, 1}
            << QByteArray("Error format: more than 8 values");
        QTest::newRow("star after eighth") << QByteArray("%d%d%d%d%d%d%d%d%*d") << none
                                           << QByteArray("Error format: more than 8 values");
        QTest::newRow("width 256")
            << QByteArray("%256d") << none << QByteArray("Error format: width > 255");
        QTest::newRow("huge width")
            << QByteArray("%999999999d") << none << QByteArray("Error format: width > 255");
        // The digits exceed even 64 bits, so the limit must hold while they are being read; a sum
        // that wrapped around could land below 255.
        QTest::newRow("width past int") << QByteArray("%99999999999999999999d") << none
                                        << QByteArray("Error format: width > 255");
        QTest::newRow("huge precision")
            << QByteArray("%.999999999d") << none << QByteArray("Error format: precision > 255");
        QTest::newRow("star width 256")
            << QByteArray("%*d") << FormatValues{256} << QByteArray("Error format: width > 255");
        QTest::newRow("star width -256")
            << QByteArray("%*d") << FormatValues{-256} << QByteArray("Error format: width > 255");
        // INT_MIN has no positive counterpart in an int, so the size of a negative width cannot be
        // checked by simply negating it as an int.
        QTest::newRow("star width INT_MIN") << QByteArray("%*d") << FormatValues{INT_MIN}
                                            << QByteArray("Error format: width > 255");
        QTest::newRow("star width INT_MAX") << QByteArray("%*d") << FormatValues{INT_MAX}
                                            << QByteArray("Error format: width > 255");
        QTest::newRow("star precision big") << QByteArray("%.*d") << FormatValues{0x11223344}
                                            << QByteArray("Error format: precision > 255");
        QTest::newRow("lone percent at end")
            << QByteArray("abc%") << none << QByteArray("Error format: % at end");
        QTest::newRow("flags then end")
            << QByteArray("%-08") << none << QByteArray("Error format: % at end");
        QTest::newRow("modifier then end")
            << QByteArray("%hh") << none << QByteArray("Error format: % at end");
        // Only a bare "%%" writes a percent sign; anything between the two is an error.
        QTest::newRow("percent with width")
            << QByteArray("%5%") << none << QByteArray("Error format: %% with flags");
        QTest::newRow("unknown conversion")
            << QByteArray("%y") << none << QByteArray("Error format: unknown conversion");
        // The apostrophe is a POSIX flag for grouping digits. It is not among the accepted flags,
        // so it is taken for the conversion character and refused as an unknown one.
        QTest::newRow("grouping flag")
            << QByteArray("%'d") << none << QByteArray("Error format: unknown conversion");
        QTest::newRow("control byte conversion")
            << QByteArray("%\x01") << none << QByteArray("Error format: unknown conversion");
        // The blank is a flag, so the format ends while a conversion is still awaited. That makes
        // it "% at end" and not an unknown conversion.
        QTest::newRow("percent then blank then end")
            << QByteArray("% ") << none << QByteArray("Error format: % at end");
    }
    void refused()
    {
        QFETCH(QByteArray, format);
        QFETCH(FormatValues, values);
        QFETCH(QByteArray, error);
        const auto ours = FormatInts(format.toStdString(), values);
        QCOMPARE(QByteArray::fromStdString(ours.error), error);
        // A refusal must give no partial text, so a caller cannot mistake the beginning of a
        // format for its result.
        QVERIFY(ours.text.empty());
    }

    // A format ends at its first NUL, as the C string it stands for.
    void nulEndsFormat()
    {
        // The length 5 brings the NUL and the "%s" behind it into the string. Success shows that
        // the formatter stopped at the NUL, as %s would have been refused.
        const auto ours = FormatInts(std::string("%d\0%s", 5), FormatValues{3});
        QVERIFY(ours.ok());
        QCOMPARE(QByteArray::fromStdString(ours.text), QByteArray("3"));
    }
};

QTEST_APPLESS_MAIN(IntFormatTest)
#include "int_format_test.moc"
