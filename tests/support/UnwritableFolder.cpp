/*
 * Makes a folder refuse new files, even for root, and undoes that on destruction. The outcome is
 * tested by creating a file, not assumed from the calls.
 */
#include "support/UnwritableFolder.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// capset(2) on the calling thread alone (glibc's wrappers would change every thread of the process).
bool setOverrideInEffect(bool on)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    // Version 3 capability sets are 64 bits wide, passed as two 32-bit halves.
    __user_cap_data_struct data[2] {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    auto& effective = data[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective;
    // Only the effective bit changes; the permitted set keeps the capability, so it can be raised
    // again later.
    effective = on ? (effective | CAP_TO_MASK(CAP_DAC_OVERRIDE)) : (effective & ~CAP_TO_MASK(CAP_DAC_OVERRIDE));
    return syscall(SYS_capset, &header, data) == 0;
}

bool canCreateIn(const juce::File& folder)
{
    const auto probe = folder.getChildFile(".write_probe");
    const bool created = probe.create().wasOk() && probe.existsAsFile();
    if (created)
        probe.deleteFile();
    return created;
}
} // namespace

UnwritableFolder::UnwritableFolder(juce::File f) : folder(std::move(f))
{
    folder.setReadOnly(true, false);
    // Root passes over permission bits through this capability, so read-only alone would not stop
    // it.
    if (geteuid() == 0)
        droppedOverride = setOverrideInEffect(false);
    inForce = ! canCreateIn(folder);
}

UnwritableFolder::~UnwritableFolder()
{
    // Capabilities belong to a thread, so the object must be destroyed on the thread that made it.
    if (droppedOverride)
        setOverrideInEffect(true);
    folder.setReadOnly(false, false);
}
