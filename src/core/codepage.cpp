#include "core/codepage.h"

#include <array>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel {

#ifndef _WIN32
namespace {

// Windows-1251, bytes 0x80 to 0xFF; 0xFFFD where the code page defines no character.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

int byteFor(char16_t c)
{
    if (c < 0x80)
        return c;
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
        if (kHighHalf[i] == c && c != 0xFFFD)
            return static_cast<int>(0x80 + i);
    return -1;
}

} // namespace

std::string toAnsi(std::u16string_view text, bool* lossless)
{
    std::string out;
    out.reserve(text.size());
    bool ok = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const int b = byteFor(c);
        if (b >= 0) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        ok = false;
        out.push_back('?');
        // A surrogate pair is one character: one '?' for both halves.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            ++i;
    }
    if (lossless)
        *lossless = ok;
    return out;
}

std::u16string fromAnsi(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        out.push_back(b < 0x80 ? char16_t(b) : kHighHalf[b - 0x80]);
    }
    return out;
}

#else // _WIN32: the active code page of the host

namespace {

// Control characters U+0080 to U+009F stand for the bytes a Windows code page leaves
// undefined (0x98 in Windows-1251): such a byte is no character, either way.
bool isC1Control(char16_t c)
{
    return c >= 0x80 && c < 0xA0;
}

// What the system's conversion is given, so that it agrees with the table above: one
// replacement character for a surrogate pair (the system would write two '?'), and none
// of the C1 controls.
std::u16string withoutUnmappable(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            out.push_back(0xFFFD);
            ++i;
        } else {
            out.push_back(isC1Control(c) ? char16_t(0xFFFD) : c);
        }
    }
    return out;
}

} // namespace

std::string toAnsi(std::u16string_view text, bool* lossless)
{
    if (text.empty()) {
        if (lossless)
            *lossless = true;
        return {};
    }
    const std::u16string prepared = withoutUnmappable(text);
    const auto* wide = reinterpret_cast<const wchar_t*>(prepared.data());
    // Without WC_NO_BEST_FIT_CHARS the system writes a look-alike ('A' for 'À') and
    // reports nothing lost.
    constexpr DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, flags, wide, int(prepared.size()), nullptr, 0, "?",
                                      &usedDefault);
    std::string out(std::size_t(n), '\0');
    usedDefault = FALSE;
    WideCharToMultiByte(CP_ACP, flags, wide, int(prepared.size()), out.data(), n, "?",
                        &usedDefault);
    if (lossless)
        *lossless = !usedDefault;
    return out;
}

std::u16string fromAnsi(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string out(std::size_t(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
    for (char16_t& c : out)
        if (isC1Control(c))
            c = 0xFFFD;
    return out;
}

#endif

bool fitsAnsi(std::u16string_view text)
{
    bool ok = true;
    toAnsi(text, &ok);
    return ok;
}

namespace {

constexpr unsigned kC1First = 0x80;
constexpr unsigned kC1Last = 0x9F;

// Whether byte `b` (0x80 to 0x9F) is one the code page leaves undefined.
bool isUndefinedC1Byte(unsigned b)
{
    static const auto undefined = [] {
        std::array<bool, kC1Last - kC1First + 1> table{};
        for (unsigned byte = kC1First; byte <= kC1Last; ++byte)
            table[byte - kC1First] = fromAnsi(std::string(1, char(byte))) == u"\uFFFD";
        return table;
    }();
    return b >= kC1First && b <= kC1Last && undefined[b - kC1First];
}

} // namespace

std::u16string fromAnsiExact(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t runStart = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && !isUndefinedC1Byte(std::uint8_t(bytes[i])))
            continue;
        out += fromAnsi(bytes.substr(runStart, i - runStart));
        if (i < bytes.size())
            out.push_back(char16_t(std::uint8_t(bytes[i])));
        runStart = i + 1;
    }
    return out;
}

std::string toAnsiExact(std::u16string_view text, bool* lossless)
{
    std::string out;
    out.reserve(text.size());
    bool ok = true;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isUndefinedC1Byte(text[i]))
            continue;
        bool runOk = true;
        out += toAnsi(text.substr(runStart, i - runStart), &runOk);
        ok = ok && runOk;
        if (i < text.size())
            out.push_back(char(text[i]));
        runStart = i + 1;
    }
    if (lossless)
        *lossless = ok;
    return out;
}

} // namespace vantrel
