// What a test expects of a message box, and the checks that hold the boxes
// it saw against it. A failure shows every box seen and the one expected,
// their texts as UTF-8.
//
//   EXPECT_TRUE(boxesAre(watcher.shown(), {{kQuestion, kConfirmCaption, MB_YESNO, MB_ICONQUESTION},
//                                          {kCompleted, kEndCaption, MB_OK}}));
#pragma once

#include "UiDriver.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

// A caption, buttons or icon left at its default is not compared. Icons are
// known only for boxes of the test program's own process.
const UINT kNotCompared = ~0u;
struct ExpectedBox {
    std::string text;
    const char* caption = nullptr;
    UINT buttons = kNotCompared; // MB_OK, MB_YESNO, ...
    UINT icon = kNotCompared;    // MB_ICONWARNING, ..., 0 for none
};

::testing::AssertionResult boxIs(const uidriver::MessageBoxInfo& seen, const ExpectedBox& expected);
// The boxes in the order they appeared, each as expected, and no others.
::testing::AssertionResult boxesAre(const std::vector<uidriver::MessageBoxInfo>& seen,
                                    const std::vector<ExpectedBox>& expected);

// Boxes as a failure message shows them, one a line, in UTF-8.
std::string describeBoxes(const std::vector<uidriver::MessageBoxInfo>& boxes);
