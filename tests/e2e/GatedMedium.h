// The update medium of the tests that hold a copy in its middle or make a
// source fail to read.
#pragma once

#include "FaultCampaign.h"
#include "TestSupport.h"

#include <string>

// The update medium served through FUSE from a folder of the host
// (gated-folder.sh), so that a test can hold a copy in its middle for as
// long as it needs, or make a file fail to read. The medium's folder is a link to the mount, as a
// volume mounted in a folder is: the update folder below it is a plain
// folder of that volume. Unmounted, and its host folder removed, when it
// goes.
class GatedMedium {
public:
    explicit GatedMedium(const std::string& hostFolder) : host(hostFolder)
    {
        campaign::hostCommand({"rm", "-rf", host});
        campaign::hostCommand({"mkdir", "-p", host + "/backing", host + "/control", host + "/mount"});
        campaign::hostCommand({"ln", "-s", host + "/mount", host + "/medium"});
    }
    ~GatedMedium()
    {
        if (!mountPoint.empty())
            campaign::hostCommand({"bash", script(), "unmount", mountPoint});
        campaign::hostCommand({"rm", "-rf", host});
    }
    // Where the test puts the programs and the update folder before the
    // mount, and where they are found after it.
    std::string backing() const { return fromUnix((host + "/backing").c_str()); }
    std::string medium() const { return fromUnix((host + "/medium").c_str()); }
    // Serves the backing folder; the reason in skipReason when this
    // machine cannot.
    bool mount(std::string& skipReason)
    {
        mountPoint = host + "/mount";
        if (campaign::hostCommand({"bash", script(), "mount", host + "/backing", mountPoint,
                         host + "/control"}) == 0)
            return true;
        skipReason = readFile(fromUnix((mountPoint + ".skip").c_str()));
        mountPoint.clear();
        return false;
    }
    // Reads of name past its first chunk wait while held.
    void hold(const std::string& name) { campaign::hostCommand({"touch", host + "/control/hold-" + name}); }
    void release(const std::string& name) { campaign::hostCommand({"rm", "-f", host + "/control/hold-" + name}); }
    // Reads of name past its first chunk fail as a scratched disc's do.
    void damage(const std::string& name) { campaign::hostCommand({"touch", host + "/control/fail-" + name}); }
    // A read of name waits on its hold: the copy of name is under way.
    bool holding(const std::string& name) const
    {
        return fileExists(fromUnix((host + "/control/holding-" + name).c_str()));
    }
    // Waits until a read of name waits on its hold; false when none came.
    bool waitUntilHolding(const std::string& name) const
    {
        for (DWORD start = GetTickCount(); !holding(name); Sleep(10)) {
            if (GetTickCount() - start >= kWaitMs)
                return false;
        }
        return true;
    }
    // The medium taken out: every later read and every look-up below the
    // mount fails as an empty drive's does.
    void takeOut() { campaign::hostCommand({"touch", host + "/control/vanish"}); }
    // Once a read of name waits on its hold, the medium taken out and the
    // hold ended: the read that waited fails first. False while none waits.
    bool takeOutWhenHolding(const std::string& name)
    {
        if (!holding(name))
            return false;
        takeOut();
        release(name);
        return true;
    }

private:
    static std::string script() { return E2E_SOURCE_DIR "/gated-folder.sh"; }
    std::string host;
    std::string mountPoint;
};
