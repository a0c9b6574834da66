// A text of the program and its arguments composed in UTF-16: for the
// windows, and for the log, which writes it as UTF-8.
#include "UserInterface.h"

#include <windows.h>
#include <strsafe.h>
#include <cwchar>
#include <memory>
#include <new>

namespace {

// The code page the program's texts are compiled to, whatever the system's.
const UINT kProgramCodePage = 932;

// A bounded UTF-16 text that takes what fits and drops the rest after the
// last whole character.
class WideText {
public:
    WideText(wchar_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity), length_(0)
    {
        buffer_[0] = L'\0';
    }

    void append(const wchar_t* text, size_t length)
    {
        size_t room = capacity_ - 1 - length_;
        if (length > room) {
            length = room;
            // Never half of a surrogate pair.
            if (length > 0 && IS_HIGH_SURROGATE(text[length - 1]))
                --length;
        }
        wmemcpy(buffer_ + length_, text, length);
        length_ += length;
        buffer_[length_] = L'\0';
    }

    // Text of the given code page, read as that code page.
    void appendConverted(UINT codePage, const char* text)
    {
        if (!text || !*text)
            return;
        int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
        if (length <= 1)
            return;
        wchar_t local[kComposedTextSize];
        std::unique_ptr<wchar_t[]> allocated;
        wchar_t* converted = local;
        if (length > static_cast<int>(ARRAYSIZE(local))) {
            allocated.reset(new (std::nothrow) wchar_t[length]);
            if (!allocated)
                return;
            converted = allocated.get();
        }
        length = MultiByteToWideChar(codePage, 0, text, -1, converted, length);
        if (length > 1)
            append(converted, static_cast<size_t>(length - 1));
    }

private:
    wchar_t* buffer_;
    size_t capacity_;
    size_t length_;
};

// A number as the format's conversion asks for it: its flags and width
// ("%02d") are kept.
void appendNumber(WideText& out, const wchar_t* conversion, size_t conversionLength, int value)
{
    // The flags and width are ASCII; a conversion too long for them is shown bare.
    char format[16] = "%d";
    if (conversionLength < sizeof(format)) {
        for (size_t i = 0; i + 1 < conversionLength; ++i)
            format[i] = static_cast<char>(conversion[i]);
        format[conversionLength - 1] = 'd';
        format[conversionLength] = '\0';
    }
    char digits[32];
    if (FAILED(StringCchPrintfA(digits, ARRAYSIZE(digits), format, value)))
        return;
    wchar_t wide[32];
    size_t length = 0;
    for (; digits[length]; ++length)
        wide[length] = static_cast<wchar_t>(static_cast<unsigned char>(digits[length]));
    out.append(wide, length);
}

void appendArgument(WideText& out, const TextArgument& argument, const wchar_t* conversion,
                    size_t conversionLength)
{
    switch (argument.kind) {
    case TextArgument::program:
        out.appendConverted(kProgramCodePage, argument.text);
        break;
    case TextArgument::system:
        out.appendConverted(CP_ACP, argument.text);
        break;
    case TextArgument::wide:
        if (argument.wideText)
            out.append(argument.wideText, wcslen(argument.wideText));
        break;
    case TextArgument::number:
        appendNumber(out, conversion, conversionLength, argument.value);
        break;
    }
}

bool isFlagOrWidth(wchar_t c)
{
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || (c >= L'0' && c <= L'9');
}

} // namespace

void composeText(const UserText& text, wchar_t* buffer, size_t capacity)
{
    if (capacity == 0)
        return;
    WideText out(buffer, capacity);
    if (text.count == 0) {
        out.appendConverted(kProgramCodePage, text.format);
        return;
    }

    // The format is read as a whole before its arguments go in: an argument
    // of the system's code page never passes through the program's.
    wchar_t format[kComposedTextSize];
    WideText(format, ARRAYSIZE(format)).appendConverted(kProgramCodePage, text.format);
    int next = 0;
    for (const wchar_t* p = format; *p;) {
        if (*p != L'%') {
            const wchar_t* run = p;
            while (*p && *p != L'%')
                ++p;
            out.append(run, static_cast<size_t>(p - run));
            continue;
        }
        if (p[1] == L'%') {
            out.append(L"%", 1);
            p += 2;
            continue;
        }
        const wchar_t* conversion = p++;
        while (isFlagOrWidth(*p))
            ++p;
        if ((*p != L's' && *p != L'd') || next >= text.count) {
            // Not a conversion of ours, or no argument left: shown as written.
            out.append(conversion, static_cast<size_t>(p - conversion));
            continue;
        }
        ++p;
        appendArgument(out, text.arguments[next++], conversion, static_cast<size_t>(p - conversion));
    }
}

