/*
 * Turns seen and expected message boxes into one readable line each and compares them for gtest
 * assertions. A match always needs equal text; the caption, buttons and icon count only when the
 * expected box sets them, and boxesAre also needs the same count in the same order.
 */
#include "ExpectedBox.h"
#include "TestSupport.h"

namespace {

std::string buttonsName(UINT buttons)
{
    switch (buttons) {
    case MB_OK:
        return "OK";
    case MB_OKCANCEL:
        return "OK/Cancel";
    case MB_YESNO:
        return "Yes/No";
    case MB_YESNOCANCEL:
        return "Yes/No/Cancel";
    case MB_RETRYCANCEL:
        return "Retry/Cancel";
    case MB_ABORTRETRYIGNORE:
        return "Abort/Retry/Ignore";
    default:
        // A value outside the listed sets, such as one with extra flags, prints as its number.
        return "buttons " + std::to_string(buttons);
    }
}

std::string iconName(UINT icon)
{
    switch (icon) {
    // Zero means no icon flag was given.
    case 0:
        return "no icon";
    case MB_ICONWARNING:
        return "warning icon";
    case MB_ICONQUESTION:
        return "question icon";
    case MB_ICONERROR:
        return "error icon";
    case MB_ICONINFORMATION:
        return "information icon";
    default:
        return "icon " + std::to_string(icon);
    }
}

std::string describe(const std::string& caption, const std::string& text, UINT buttons,
                     UINT icon)
{
    std::string line = "\"" + toUtf8(caption) + "\" \"" + toUtf8(text) + "\"";
    // A field left at kNotCompared is dropped, so the line shows only what is checked.
    if (buttons != kNotCompared)
        line += ", " + buttonsName(buttons);
    if (icon != kNotCompared)
        line += ", " + iconName(icon);
    return line;
}

std::string describe(const ExpectedBox& box)
{
    // A null caption matches any caption, so a placeholder is printed instead.
    return describe(box.caption ? box.caption : "(any caption)", box.text, box.buttons, box.icon);
}

bool matches(const uidriver::MessageBoxInfo& seen, const ExpectedBox& expected)
{
    return seen.text == expected.text &&
           (!expected.caption || seen.caption == expected.caption) &&
           (expected.buttons == kNotCompared || seen.buttons == expected.buttons) &&
           (expected.icon == kNotCompared || seen.icon == expected.icon);
}

} // namespace

std::string describeBoxes(const std::vector<uidriver::MessageBoxInfo>& boxes)
{
    // Keeps a failure message from showing an empty list.
    if (boxes.empty())
        return "no box\n";
    std::string text;
    for (const uidriver::MessageBoxInfo& box : boxes)
        text += describe(box.caption, box.text, box.buttons, box.icon) + "\n";
    return text;
}

::testing::AssertionResult boxIs(const uidriver::MessageBoxInfo& seen, const ExpectedBox& expected)
{
    if (matches(seen, expected))
        return ::testing::AssertionSuccess();
    // The padded labels line up the seen and expected boxes in the failure output.
    return ::testing::AssertionFailure() << "box      " << describeBoxes({seen})
                                         << "expected " << describe(expected);
}

::testing::AssertionResult boxesAre(const std::vector<uidriver::MessageBoxInfo>& seen,
                                    const std::vector<ExpectedBox>& expected)
{
    // Boxes are compared pairwise by index; a count mismatch fails before any comparison, and the
    // loop stops at the first mismatch.
    bool same = seen.size() == expected.size();
    for (size_t i = 0; same && i < seen.size(); ++i)
        same = matches(seen[i], expected[i]);
    if (same)
        return ::testing::AssertionSuccess();
    std::string wanted;
    for (const ExpectedBox& box : expected)
        wanted += describe(box) + "\n";
    return ::testing::AssertionFailure() << "boxes shown:\n"
                                         << describeBoxes(seen) << "expected:\n"
                                         << (wanted.empty() ? "no box\n" : wanted);
}
