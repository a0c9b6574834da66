// The one way the engine speaks to the user. The dialogs implement it with
// their controls and message boxes; tests implement it to record what the
// engine said. The engine never touches a window itself.
#pragma once

#include <cstddef>

// One argument of a text, with the code page it came in: the program's own
// texts (engine/Texts.h, the product tables) are code page 932 whatever the
// system's; names the system gave (paths, file names) are in the system's
// code page; a name the system's code page cannot hold comes as UTF-16.
struct TextArgument {
    enum Kind { program, system, wide, number };
    Kind kind;
    union {
        const char* text;
        const wchar_t* wideText;
        int value;
    };
};

inline TextArgument programText(const char* text)
{
    TextArgument argument{TextArgument::program, {}};
    argument.text = text;
    return argument;
}

inline TextArgument systemText(const char* text)
{
    TextArgument argument{TextArgument::system, {}};
    argument.text = text;
    return argument;
}

inline TextArgument wideText(const wchar_t* text)
{
    TextArgument argument{TextArgument::wide, {}};
    argument.wideText = text;
    return argument;
}

inline TextArgument numberText(int value)
{
    TextArgument argument{TextArgument::number, {}};
    argument.value = value;
    return argument;
}

// A text for the user as the engine hands it over: a text of engine/Texts.h
// and, when it is a format, its arguments ("%s" takes a text, "%d" and
// "%02d" a number). The window side composes it in UTF-16, so that the
// Japanese of the program and a path of the system both show right whatever
// the system's code page is. A text without arguments is shown as it is.
// It holds pointers only: it lives no longer than the call it is passed to.
struct UserText {
    enum : int { kMaxArguments = 6 };

    // A plain text of the program: every call that passes one of the texts
    // of engine/Texts.h reads as before.
    UserText(const char* text) : format(text), arguments(), count(0) {}

    template <typename... Arguments>
    UserText(const char* textFormat, TextArgument first, Arguments... rest)
        : format(textFormat), arguments{first, rest...}, count(1 + sizeof...(rest))
    {
        static_assert(sizeof...(rest) < kMaxArguments, "too many arguments for one text");
    }

    UserText(const char* textFormat, const TextArgument* list, int listCount)
        : format(textFormat), arguments(), count(0)
    {
        for (; count < listCount && count < kMaxArguments; ++count)
            arguments[count] = list[count];
    }

    const char* format;
    TextArgument arguments[kMaxArguments];
    int count;
};

enum : int { kComposedTextSize = 1024 };

// The text as the user reads it, in UTF-16: the format and the program's
// texts read as code page 932, the system's as its own code page. A text
// that does not fit is cut after its last whole character.
void composeText(const UserText& text, wchar_t* buffer, size_t capacity);

// What the engine says and asks while a job runs. Its closing word is no
// call here: the job returns it (engine/Jobs.h) and the dialog's thread shows
// it. A job's worker calls from its own thread; the dialogs answer on theirs.
class UserInterface {
public:
    // A yes/no question; true only for a clear yes.
    virtual bool ask(const UserText& text) = 0;
    // A step that waits for the user to remove its obstacle (close the game):
    // true only for a clear Retry.
    virtual bool retry(const UserText& text) = 0;
    // Something the user must know of, after which the program goes on.
    virtual void warn(const UserText& text) = 0;
    // The job's progress record has news worth showing at once: a new file.
    virtual void progressChanged() = 0;

protected:
    ~UserInterface() = default;
};
