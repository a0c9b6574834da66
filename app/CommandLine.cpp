/*
 * Turns the command line into a CommandLine. parseCommandLine clears the result, skips the
 * program's name, and takes each argument from nextArgument, which unquotes it as the C runtime
 * does. An argument must start with / or -; its name, up to the first =, is matched without regard
 * to case, and the rest is its value. Setup's switches count only when setup is true. The first
 * refused argument goes into refused and the parse returns false.
 */
#include "CommandLine.h"

#include <strsafe.h>
#include <cstring>
#include <cwchar>

namespace {

// The next argument of a command line by the rules the C runtime reads its
// own with: white space separates, quotes group (and are dropped), 2n
// backslashes before a quote are n and the quote counts, 2n+1 are n and a
// quote taken as it is. False at the end, or when the argument does not fit.
bool nextArgument(const wchar_t*& p, wchar_t* out, size_t capacity, bool* fits)
{
    while (*p == L' ' || *p == L'\t')
        ++p;
    if (!*p)
        return false;
    size_t length = 0;
    bool quoted = false;
    *fits = true;
    // One slot is always kept for the terminator. Past it, characters are dropped and fits is
    // cleared, but the scan goes on to the argument's end: with capacity 4, abcde gives abc.
    auto put = [&](wchar_t c) {
        if (length + 1 < capacity)
            out[length++] = c;
        else
            *fits = false;
    };
    while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
        size_t backslashes = 0;
        // Backslashes are counted first because a following quote changes them: three before a
        // quote give one backslash and a literal quote.
        while (*p == L'\\') {
            ++backslashes;
            ++p;
        }
        if (*p == L'"') {
            for (size_t i = 0; i < backslashes / 2; ++i)
                put(L'\\');
            if (backslashes % 2) {
                put(L'"');
            } else if (quoted && p[1] == L'"') {
                put(L'"');
                ++p;
            } else {
                quoted = !quoted;
            }
            ++p;
        } else {
            for (size_t i = 0; i < backslashes; ++i)
                put(L'\\');
            // A blank outside quotes, or the end, is left for the loop condition, which then ends
            // the argument.
            if (*p && (quoted || (*p != L' ' && *p != L'\t')))
                put(*p++);
        }
    }
    out[length] = L'\0';
    return true;
}

// The program's own name: up to the first white space, or quoted whole.
void skipProgramName(const wchar_t*& p)
{
    // A quoted name ends at the next quote with no backslash rules; an unclosed one takes the rest
    // of the line.
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
}

bool named(const wchar_t* name, const wchar_t* expected)
{
    // Whole strings, ordinal and ignoring case: dir matches DIR but not dirs.
    return CompareStringOrdinal(name, -1, expected, -1, TRUE) == CSTR_EQUAL;
}

// The optional archives by the names of their files.
bool readComponents(const wchar_t* list, CommandLine* switches)
{
    switches->grd = switches->mus = switches->vic = false;
    wchar_t item[16];
    const wchar_t* p = list;
    while (*p) {
        const wchar_t* end = wcschr(p, L',');
        size_t length = end ? static_cast<size_t>(end - p) : wcslen(p);
        // An empty item, from a leading or doubled comma, or one of 16 characters or more, refuses
        // the whole list.
        if (length == 0 || length >= ARRAYSIZE(item))
            return false;
        wmemcpy(item, p, length);
        item[length] = L'\0';
        if (named(item, L"grd"))
            switches->grd = true;
        else if (named(item, L"mus"))
            switches->mus = true;
        else if (named(item, L"vic"))
            switches->vic = true;
        else
            return false;
        p = end ? end + 1 : p + length;
        // A final comma is refused, as in grd,. An empty list skips the loop and is taken with
        // nothing selected.
        if (end && !*p)
            return false;
    }
    return true;
}

} // namespace

bool parseCommandLine(const wchar_t* line, bool setup, CommandLine* switches)
{
    memset(switches, 0, sizeof(*switches));
    switches->mode = RunMode::interactive;
    const wchar_t* p = line ? line : L"";
    skipProgramName(p);

    wchar_t argument[CommandLine::kTextSize];
    bool fits = true;
    bool seenMode = false;
    while (nextArgument(p, argument, ARRAYSIZE(argument), &fits)) {
        auto refuse = [&]() {
            StringCchCopyW(switches->refused, ARRAYSIZE(switches->refused), argument);
            return false;
        };
        if (!fits || (argument[0] != L'/' && argument[0] != L'-'))
            return refuse();
        // The name, and the value after the first "=".
        wchar_t name[32];
        // For /dir=C:\Games the name is dir and the value C:\Games; /=x gives an empty name, which
        // is refused.
        const wchar_t* equals = wcschr(argument + 1, L'=');
        size_t nameLength = equals ? static_cast<size_t>(equals - argument - 1)
                                   : wcslen(argument + 1);
        if (nameLength == 0 || nameLength >= ARRAYSIZE(name))
            return refuse();
        wmemcpy(name, argument + 1, nameLength);
        name[nameLength] = L'\0';
        // Null means no = was written; /log= gives an empty value instead.
        const wchar_t* value = equals ? equals + 1 : nullptr;

        if (named(name, L"?") || named(name, L"help")) {
            if (value)
                return refuse();
            switches->help = true;
        } else if (named(name, L"silent") || named(name, L"verysilent")) {
            if (value || seenMode)
                return refuse();
            seenMode = true;
            switches->mode = named(name, L"silent") ? RunMode::silent : RunMode::verysilent;
        } else if (named(name, L"log")) {
            // Bare /log leaves logPath empty from the memset; an empty or too long path, or a
            // second /log, is refused.
            if (switches->log || (value && !*value) ||
                (value && FAILED(StringCchCopyW(switches->logPath, ARRAYSIZE(switches->logPath),
                                                value))))
                return refuse();
            switches->log = true;
        } else if (setup && named(name, L"dir")) {
            if (switches->hasFolder || !value || !*value ||
                FAILED(StringCchCopyW(switches->folder, ARRAYSIZE(switches->folder), value)))
                return refuse();
            switches->hasFolder = true;
        } else if (setup && named(name, L"uninstall")) {
            if (value || switches->uninstall)
                return refuse();
            switches->uninstall = true;
        } else if (setup && named(name, L"components")) {
            if (switches->hasComponents || !value || !readComponents(value, switches))
                return refuse();
            switches->hasComponents = true;
        } else if (setup && named(name, L"type")) {
            if (switches->hasType || !value)
                return refuse();
            if (named(value, L"whole"))
                switches->type = InstallType::whole;
            else if (named(value, L"nouninstaller"))
                switches->type = InstallType::withoutUninstaller;
            else
                return refuse();
            switches->hasType = true;
        } else {
            return refuse();
        }
    }
    // An uninstall takes nothing of the install's.
    if (switches->uninstall &&
        (switches->hasFolder || switches->hasComponents || switches->hasType)) {
        // Checked after every argument, so /dir is refused before or after /uninstall.
        StringCchCopyW(switches->refused, ARRAYSIZE(switches->refused), L"/uninstall");
        return false;
    }
    return true;
}
