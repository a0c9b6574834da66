// The programs' icon, from the resources linked into the test program: an
// image of its own for every size Windows asks for, from the small icon of
// a caption at 96 DPI to Explorer's largest view.
#include "resource.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

struct IconSize {
    int pixels;
    const char* whereShown;
};

const IconSize kIconSizes[] = {
    {16, "caption and taskbar at 100 %"},
    {20, "caption at 125 %"},
    {24, "caption at 150 %"},
    {32, "caption at 200 %, desktop at 100 %"},
    {40, "desktop at 125 %"},
    {48, "desktop at 150 %"},
    {64, "desktop at 200 %"},
    {256, "Explorer's largest view"},
};

} // namespace

class AppIcon : public ::testing::TestWithParam<IconSize> {};

// The image the system picks for the size must be drawn at that size: one
// drawn at another size would be stretched, blurred, in its place.
TEST_P(AppIcon, HasAnImageDrawnAtTheSize)
{
    const IconSize& size = GetParam();
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(IDI_APP), RT_GROUP_ICON);
    ASSERT_NE(nullptr, group) << "no icon group " << IDI_APP;
    auto directory = static_cast<BYTE*>(LockResource(LoadResource(module, group)));
    ASSERT_NE(nullptr, directory);

    int id = LookupIconIdFromDirectoryEx(directory, TRUE, size.pixels, size.pixels, LR_DEFAULTCOLOR);
    ASSERT_NE(0, id) << "no image for " << size.pixels << " pixels (" << size.whereShown << ")";
    HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(id), RT_ICON);
    ASSERT_NE(nullptr, image);
    auto bits = static_cast<BYTE*>(LockResource(LoadResource(module, image)));
    HICON icon = CreateIconFromResourceEx(bits, SizeofResource(module, image), TRUE, 0x00030000, 0,
                                          0, LR_DEFAULTCOLOR);
    ASSERT_NE(nullptr, icon) << "image " << id << " for " << size.pixels
                             << " pixels cannot be made into an icon";
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    ASSERT_NE(nullptr, info.hbmColor) << "image " << id << " has no colours";
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(size.pixels, colour.bmWidth)
        << "the image picked for " << size.pixels << " pixels (" << size.whereShown << ") is "
        << colour.bmWidth << " by " << colour.bmHeight;
    EXPECT_EQ(size.pixels, colour.bmHeight);
    // Drawn over any background: the corners outside the disc let it show.
    EXPECT_EQ(32, colour.bmBitsPixel) << "image " << id << " has no alpha";
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

INSTANTIATE_TEST_SUITE_P(, AppIcon, ::testing::ValuesIn(kIconSizes),
                         [](const ::testing::TestParamInfo<IconSize>& info) {
                             return "Of" + std::to_string(info.param.pixels) + "Pixels";
                         });
