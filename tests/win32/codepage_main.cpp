// Prints what the ANSI code-page conversion makes of a fixed set of texts and of every
// byte and every character, one result a line, so that a script can hold the Windows
// build (run under wine with a Cyrillic system code page) against the Linux one.
// The same source builds for both. With --acp, the Windows build prints GetACP() alone.
#include "core/codepage.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void printUnits(std::u16string_view text)
{
    for (const char16_t c : text)
        std::printf(" %04X", unsigned(c));
}

void printBytes(std::string_view bytes)
{
    for (const char b : bytes)
        std::printf(" %02X", unsigned(static_cast<unsigned char>(b)));
}

void showToAnsi(const char* label, std::u16string_view text)
{
    bool lossless = false;
    const std::string bytes = vantrel::toAnsi(text, &lossless);
    std::printf("to %s:", label);
    printBytes(bytes);
    std::printf(" %s fits=%s\n", lossless ? "lossless" : "lossy",
                vantrel::fitsAnsi(text) ? "yes" : "no");
}

void showFromAnsi(const char* label, std::string_view bytes)
{
    std::printf("from %s:", label);
    printUnits(vantrel::fromAnsi(bytes));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--acp") == 0) {
#ifdef _WIN32
        std::printf("%u\n", GetACP());
        return 0;
#else
        return 2;
#endif
    }

    const struct
    {
        const char* label;
        std::u16string_view text;
    } texts[] = {
        {"empty", u""},
        {"ascii", u"Hello, 123 %02X\\r\\n\r\n"},
        {"russian", u"Карта убрана: Привет, мир"},
        {"cyrillic extras", u"ЁёЂђЃѓЄєЅѕІіЇїЈјЉљЊњЋћЌќЎўЏџҐґ"},
        {"punctuation", u"№ € ‰ ™ « » § © ® ° ± µ ¶ · … ‘ ’ “ ” • – — † ‡ ‚ „ ‹ ›"},
        {"spaces", u"\u00A0\u00AD"},
        {"latin letters", u"ü à ß é ñ Ø"},
        {"cjk", u"日本"},
        {"surrogate pair", u"a\U0001F600b"},
        {"lone high surrogate", u"a\xD800"
                                u"b"},
        {"lone low surrogate", u"a\xDC00"
                               u"b"},
        {"nul inside", std::u16string_view(u"a\0b", 3)},
    };
    for (const auto& t : texts)
        showToAnsi(t.label, t.text);

    // Every character of the basic plane alone: the ones that have a byte, then a count
    // of those that have none. A best-fit substitute would show here as a byte.
    int lossy = 0;
    for (unsigned c = 1; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const char16_t ch = char16_t(c);
        bool lossless = false;
        const std::string bytes = vantrel::toAnsi(std::u16string_view(&ch, 1), &lossless);
        if (!lossless) {
            ++lossy;
            if (bytes != "?")
                std::printf("char %04X lossy but:", c), printBytes(bytes), std::printf("\n");
            continue;
        }
        std::printf("char %04X:", c);
        printBytes(bytes);
        std::printf("\n");
    }
    std::printf("chars without a byte: %d\n", lossy);

    std::string all;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        char label[8];
        std::snprintf(label, sizeof label, "%02X", b);
        showFromAnsi(label, std::string_view(&byte, 1));
        all.push_back(byte);
    }
    showFromAnsi("all bytes", all);
    showFromAnsi("empty", "");
    std::printf("round trip of all bytes:");
    printBytes(vantrel::toAnsi(vantrel::fromAnsi(all)));
    std::printf("\n");
    return 0;
}
