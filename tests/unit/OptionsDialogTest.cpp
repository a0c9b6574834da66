// The install-options dialog built from its real template, worked through its
// buttons, with the choice it works on read back after each press.
#include "OptionsDialog.h"
#include "ProgramTexts.h"
#include "TestSupport.h"
#include "UiDriver.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <strsafe.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The product with sizes of its own for each install type, so that a size
// taken from the wrong field shows.
Product productWithSizes()
{
    Product product = testProduct();
    product.requiredMegabytes = 777;
    product.wholeMegabytes = 1600;
    product.withoutUninstallerMegabytes = 1450;
    return product;
}

// A plan as a failing check prints it.
std::string describe(const InstallPlan& plan)
{
    std::string text = "base " + toUtf8(plan.baseFolder) + ", selected";
    for (bool selected : plan.selected)
        text += selected ? " 1" : " 0";
    text += ", type " + std::to_string(static_cast<unsigned long>(plan.type)) + ", range end " +
            std::to_string(plan.rangeEnd) + ", " + std::to_string(plan.requiredMegabytes) + " MiB";
    return text;
}

class Options : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (dialog)
            DestroyWindow(dialog);
    }

    // Modeless, so the test keeps its thread; the procedure and its
    // parameter are the ones chooseOptions gives the modal dialog.
    void open()
    {
        dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS),
                                    nullptr, optionsDialogProc, reinterpret_cast<LPARAM>(&choice));
        ASSERT_NE(nullptr, dialog);
    }
    void press(int id) { SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0); }
    bool ticked(int id)
    {
        return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    std::string sizeText() { return uidriver::controlText(dialog, IDC_OPT_SIZE); }
    static std::string templateSizeText()
    {
        HWND fresh = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPTIONS),
                                        nullptr, plainProc, 0);
        std::string text = uidriver::controlText(fresh, IDC_OPT_SIZE);
        DestroyWindow(fresh);
        return text;
    }
    static INT_PTR CALLBACK plainProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

    Product product = productWithSizes();
    InstallPlan plan = defaultInstallPlan(product);
    OptionsChoice choice = {&product, &plan, 0};
    HWND dialog = nullptr;
};

struct Selection {
    const char* name;
    bool grd, mus, vic;
};

void PrintTo(const Selection& c, std::ostream* out)
{
    *out << c.name;
}

class OptionsOpening : public Options, public ::testing::WithParamInterface<Selection> {};

// The boxes show the plan's selection; opening changes neither the plan nor
// the size line, which keeps its template text until a control is used.
TEST_P(OptionsOpening, TicksTheBoxesOfThePlanAndChangesNothing)
{
    const Selection& c = GetParam();
    choice.plan->selected[kSlotGrd] = c.grd;
    choice.plan->selected[kSlotMus] = c.mus;
    choice.plan->selected[kSlotVic] = c.vic;
    choice.plan->type = InstallType::withoutUninstaller;
    choice.plan->rangeEnd = kSlotUninstaller;
    choice.plan->requiredMegabytes = 777;
    const std::string before = describe(*choice.plan);
    open();
    EXPECT_TRUE(ticked(IDC_OPT_BASE));
    EXPECT_EQ(c.grd, ticked(IDC_OPT_GRD));
    EXPECT_EQ(c.mus, ticked(IDC_OPT_MUS));
    EXPECT_EQ(c.vic, ticked(IDC_OPT_VIC));
    EXPECT_EQ(toUtf8(templateSizeText()), toUtf8(sizeText()));
    EXPECT_EQ(before, describe(*choice.plan));
    EXPECT_EQ(0, choice.typeRow);
    EXPECT_EQ(toUtf8(setuptext::kOptionsCaption), toUtf8(uidriver::windowText(dialog)));
}

INSTANTIATE_TEST_SUITE_P(, OptionsOpening,
                         ::testing::Values(Selection{"Every", true, true, true},
                                           Selection{"MusicOnly", false, true, false},
                                           Selection{"AllButMusic", true, false, true},
                                           Selection{"None", false, false, false}),
                         [](const ::testing::TestParamInfo<Selection>& info) {
                             return std::string(info.param.name);
                         });

// Presses in order, from every box ticked; the state after the last one.
struct BoxPresses {
    const char* name;
    std::vector<int> presses;
    bool grd, mus, vic;
    int size;
};

void PrintTo(const BoxPresses& c, std::ostream* out)
{
    *out << c.name;
}

class OptionsBoxes : public Options, public ::testing::WithParamInterface<BoxPresses> {};

TEST_P(OptionsBoxes, SetTheSelectionAndTheSpaceItNeeds)
{
    const BoxPresses& c = GetParam();
    open();
    for (int id : c.presses)
        press(id);
    EXPECT_EQ(c.grd, choice.plan->selected[kSlotGrd]);
    EXPECT_EQ(c.mus, choice.plan->selected[kSlotMus]);
    EXPECT_EQ(c.vic, choice.plan->selected[kSlotVic]);
    EXPECT_EQ(c.size, computeOptionsSize(*choice.plan));
    EXPECT_EQ(static_cast<DWORD>(c.size), choice.plan->requiredMegabytes);
    EXPECT_EQ(std::to_string(c.size) + "M", sizeText());
    // The boxes leave the install type and the other slots alone.
    EXPECT_EQ(InstallType::none, choice.plan->type);
    EXPECT_EQ(kWholeList, choice.plan->rangeEnd);
    for (int slot = 0; slot < kSelectionCount; ++slot) {
        if (slot != kSlotGrd && slot != kSlotMus && slot != kSlotVic) {
            EXPECT_TRUE(choice.plan->selected[slot]) << slot;
        }
    }
    // The base box is ticked and greyed: it is always installed.
    EXPECT_TRUE(ticked(IDC_OPT_BASE));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_OPT_BASE)));
}

INSTANTIATE_TEST_SUITE_P(
    , OptionsBoxes,
    ::testing::Values(BoxPresses{"Grd", {IDC_OPT_GRD}, false, true, true, 1100},
                      BoxPresses{"AllThree", {IDC_OPT_GRD, IDC_OPT_MUS, IDC_OPT_VIC}, false,
                                 false, false, 140},
                      BoxPresses{"MusTwice", {IDC_OPT_MUS, IDC_OPT_MUS}, true, true, true, 2300},
                      BoxPresses{"Vic", {IDC_OPT_VIC}, true, true, false, 1560},
                      BoxPresses{"MusThenVic", {IDC_OPT_MUS, IDC_OPT_VIC}, true, false, false,
                                 1340}),
    [](const ::testing::TestParamInfo<BoxPresses>& info) { return std::string(info.param.name); });

TEST_F(Options, TypeButtonFlipsBetweenTheWholeListAndAllButTheUninstaller)
{
    // A plan of the type without the uninstaller before: the first press
    // still takes the whole list.
    choice.plan->type = InstallType::withoutUninstaller;
    choice.plan->rangeEnd = kSlotUninstaller;
    choice.plan->selected[kSlotMus] = false;
    open();
    struct {
        int row;
        InstallType type;
        int end;
        DWORD megabytes;
    } presses[] = {
        {1, InstallType::whole, kWholeList, 1600},
        {0, InstallType::withoutUninstaller, kSlotUninstaller, 1450},
        {1, InstallType::whole, kWholeList, 1600},
    };
    for (auto& p : presses) {
        press(IDC_OPT_TYPE);
        EXPECT_EQ(p.row, choice.typeRow);
        EXPECT_EQ(p.type, choice.plan->type);
        EXPECT_EQ(p.end, choice.plan->rangeEnd);
        EXPECT_EQ(p.megabytes, choice.plan->requiredMegabytes);
        EXPECT_EQ(std::to_string(p.megabytes) + "M byte", sizeText());
        // The type button leaves the selection alone.
        EXPECT_FALSE(choice.plan->selected[kSlotMus]);
        EXPECT_TRUE(choice.plan->selected[kSlotGrd]);
    }
}

TEST_F(Options, LastControlUsedDecidesTheSpace)
{
    open();
    press(IDC_OPT_TYPE);
    press(IDC_OPT_VIC);
    EXPECT_EQ(1560u, choice.plan->requiredMegabytes);
    EXPECT_EQ("1560M", sizeText());
    press(IDC_OPT_TYPE);
    EXPECT_EQ(1450u, choice.plan->requiredMegabytes);
    EXPECT_EQ("1450M byte", sizeText());
}

// chooseOptions as the Install command calls it, driven by a user from a
// second thread: a few changes, Escape and the close box, which leave the
// dialog open, then the button that ends it.
struct Ending {
    const char* name;
    int button;
    bool chosen;
};

void PrintTo(const Ending& c, std::ostream* out)
{
    *out << c.name;
}

struct OptionsScript {
    int button;
    bool found = false;
    std::string caption;
    bool stayed = false;
};

DWORD WINAPI driveOptions(LPVOID parameter)
{
    OptionsScript& script = *static_cast<OptionsScript*>(parameter);
    // The options are the only dialog the test shows.
    HWND dialog = uidriver::waitForWindow(GetCurrentProcessId(), "#32770", nullptr, kWaitMs);
    if (!dialog)
        return 0;
    script.found = true;
    script.caption = uidriver::windowText(dialog);
    // Sent, so that each has been handled when the next comes: none of them
    // opens a window.
    for (int id : {IDC_OPT_GRD, IDC_OPT_MUS, IDC_OPT_TYPE})
        SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    script.stayed = IsWindowVisible(dialog) != FALSE;
    uidriver::pressButton(dialog, script.button);
    return 0;
}

class ChooseOptions : public ::testing::TestWithParam<Ending> {};

// The dialog works on the session's plan itself: what the boxes and the type
// button chose stays in it whichever button ends the dialog, as the player
// left them (the next opening shows them); only OK starts the install.
TEST_P(ChooseOptions, OkOrCancelEndItAndTheChoicesStayInThePlan)
{
    const Ending& c = GetParam();
    Product product = productWithSizes();
    InstallPlan plan = defaultInstallPlan(product);
    StringCchCopyA(plan.baseFolder, ARRAYSIZE(plan.baseFolder), "d:\\ソフト表");
    plan.selected[kSlotVic] = false;
    plan.type = InstallType::withoutUninstaller;
    plan.rangeEnd = kSlotUninstaller;
    plan.requiredMegabytes = 321;
    InstallPlan expected = plan;
    expected.selected[kSlotGrd] = false;
    expected.selected[kSlotMus] = false;
    expected.type = InstallType::whole;
    expected.rangeEnd = kWholeList;
    expected.requiredMegabytes = product.wholeMegabytes;

    OptionsScript script;
    script.button = c.button;
    HANDLE thread = CreateThread(nullptr, 0, driveOptions, &script, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    bool chosen = chooseOptions(nullptr, product, &plan);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread, kWaitMs));
    CloseHandle(thread);

    ASSERT_TRUE(script.found);
    EXPECT_EQ(toUtf8(setuptext::kOptionsCaption), toUtf8(script.caption));
    EXPECT_TRUE(script.stayed) << "Escape or the close box ended the dialog";
    EXPECT_EQ(c.chosen, chosen);
    EXPECT_EQ(describe(expected), describe(plan));
}

INSTANTIATE_TEST_SUITE_P(, ChooseOptions,
                         ::testing::Values(Ending{"Ok", IDC_OPT_OK, true},
                                           Ending{"Cancel", IDC_OPT_CANCEL, false}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
