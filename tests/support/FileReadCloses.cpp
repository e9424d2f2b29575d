/*
 * Puts a non-blocking inotify watch on one path and, at each count, drains the queued events into
 * a running total. If the setup fails, the watch stays negative and the total stays 0.
 */
#include "support/FileReadCloses.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>

FileReadCloses::FileReadCloses(const juce::File& file) : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (descriptor >= 0)
        watch = inotify_add_watch(descriptor, file.getFullPathName().toRawUTF8(), IN_CLOSE_NOWRITE);
}

FileReadCloses::~FileReadCloses()
{
    if (descriptor >= 0)
        close(descriptor);
}

int FileReadCloses::count()
{
    if (! isWatching())
        return closes;
    alignas(inotify_event) std::array<char, 4096> buffer {};
    for (;;)
    {
        const auto got = read(descriptor, buffer.data(), buffer.size());
        if (got <= 0)
            return closes; // EAGAIN: nothing more has arrived
        for (ssize_t at = 0; at < got;)
        {
            inotify_event event {};
            std::memcpy(&event, buffer.data() + at, sizeof(event));
            if ((event.mask & IN_CLOSE_NOWRITE) != 0)
                ++closes;
            // An event is a fixed header followed by len bytes of name, so the step to the next
            // one varies.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
}
