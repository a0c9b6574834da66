// The COM apartment guard on threads that entered an apartment before it, or
// none: the thread must leave the guard in the apartment it was in, as
// usable as before, and still owe exactly the uninitialisations it owed.
#include "Owners.h"

#include <gtest/gtest.h>
#include <shlobj.h>

namespace {

enum class Before { none, singleThreaded, multithreaded };

struct Seen {
    bool usable = false;
    HRESULT typeAfter = E_FAIL;       // CoGetApartmentType after the guard
    APTTYPE apartmentAfter = APTTYPE_CURRENT;
    HRESULT createAfter = E_FAIL;     // the shell-link object, made after the guard
    HRESULT typeAtEnd = E_FAIL;       // after the thread's own CoUninitialize
};

struct Run {
    Before before;
    Seen seen;
};

DWORD WINAPI runGuard(LPVOID parameter)
{
    Run& run = *static_cast<Run*>(parameter);
    if (run.before == Before::singleThreaded)
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    else if (run.before == Before::multithreaded)
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    {
        ComApartment apartment;
        run.seen.usable = apartment.usable();
    }

    APTTYPEQUALIFIER qualifier;
    run.seen.typeAfter = CoGetApartmentType(&run.seen.apartmentAfter, &qualifier);
    IShellLinkA* link = nullptr;
    run.seen.createAfter = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IShellLinkA, reinterpret_cast<void**>(&link));
    if (link)
        link->Release();

    if (run.before != Before::none)
        CoUninitialize();
    APTTYPE apartmentAtEnd;
    run.seen.typeAtEnd = CoGetApartmentType(&apartmentAtEnd, &qualifier);
    return 0;
}

Seen guardOnFreshThread(Before before)
{
    Run run{before, {}};
    HANDLE thread = CreateThread(nullptr, 0, runGuard, &run, 0, nullptr);
    EXPECT_NE(nullptr, thread);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return run.seen;
}

} // namespace

TEST(Owners, ComApartmentLeavesTheThreadInTheApartmentItFound)
{
    const struct {
        const char* name;
        Before before;
        bool inApartmentAfter;
        bool multithreadedAfter;
    } cases[] = {
        // S_OK: entered and left again.
        {"no apartment", Before::none, false, false},
        // S_FALSE: one more count on the thread's apartment, given back.
        {"single-threaded", Before::singleThreaded, true, false},
        // RPC_E_CHANGED_MODE: nothing entered, so nothing to give back; an
        // uninitialisation here would take the thread out of its apartment.
        {"multithreaded", Before::multithreaded, true, true},
    };
    for (const auto& c : cases) {
        Seen seen = guardOnFreshThread(c.before);
        EXPECT_TRUE(seen.usable) << c.name;
        if (c.inApartmentAfter) {
            EXPECT_EQ(S_OK, seen.typeAfter) << c.name << ": the thread left its apartment";
            EXPECT_EQ(c.multithreadedAfter, seen.apartmentAfter == APTTYPE_MTA)
                << c.name << ": apartment type " << seen.apartmentAfter;
            EXPECT_EQ(S_OK, seen.createAfter)
                << c.name << ": CoCreateInstance after the guard gave 0x" << std::hex
                << seen.createAfter;
        } else {
            EXPECT_EQ(CO_E_NOTINITIALIZED, seen.typeAfter)
                << c.name << ": the guard left the thread in an apartment";
        }
        EXPECT_EQ(CO_E_NOTINITIALIZED, seen.typeAtEnd)
            << c.name << ": the thread owes another CoUninitialize";
    }
}
