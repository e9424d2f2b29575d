#include "framework/util/LinkOpener.h"

#include <cstring>

#if JUCE_LINUX || JUCE_BSD
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <string>
#include <vector>

extern char** environ;
#endif

namespace
{
constexpr const char* defaultBrowserProgram = "xdg-open";

bool isAsciiAlphanumeric(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The part of a link after its host, with every byte outside the kept set written as an escape.
juce::String percentEncoded(const juce::String& text)
{
    static constexpr const char* kept = "-._~:/?#@&=+,";
    static constexpr const char* hex = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.toRawUTF8());
    const auto length = text.getNumBytesAsUTF8();

    juce::String result;
    result.preallocateBytes(length * 3);
    for (size_t i = 0; i < length; ++i)
    {
        const auto c = bytes[i];
        const bool escapes = c == '%' && i + 2 < length && isHexDigit(bytes[i + 1]) && isHexDigit(bytes[i + 2]);
        if (isAsciiAlphanumeric(c) || (c != 0 && std::strchr(kept, c) != nullptr) || escapes)
            result << static_cast<char>(c);
        else
            result << '%' << hex[c >> 4] << hex[c & 15];
    }
    return result;
}

bool isPort(const juce::String& digits)
{
    return digits.isNotEmpty() && digits.length() <= 5 && digits.containsOnly("0123456789") && digits.getIntValue() >= 1
           && digits.getIntValue() <= 65535;
}

// A host (a name or IPv4 address, or an IPv6 address in brackets) with an optional port, and nothing else:
// no user information, which could make "https://trusted@elsewhere" look like the trusted site.
bool isPlainAuthority(const juce::String& authority)
{
    if (authority.startsWithChar('['))
    {
        const auto close = authority.indexOfChar(']');
        const auto inside = authority.substring(1, close);
        const auto after = authority.substring(close + 1);
        return close > 1 && inside.containsOnly("0123456789abcdefABCDEF:.")
               && (after.isEmpty() || (after.startsWithChar(':') && isPort(after.substring(1))));
    }

    const auto colon = authority.indexOfChar(':');
    const auto host = colon < 0 ? authority : authority.substring(0, colon);
    if (colon >= 0 && ! isPort(authority.substring(colon + 1)))
        return false;
    return host.isNotEmpty() && ! host.startsWithChar('.') && ! host.startsWithChar('-')
           && host.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._");
}

struct BrowserProgram
{
    juce::CriticalSection lock;
    juce::String program { defaultBrowserProgram };
};

BrowserProgram& browserProgram()
{
    static BrowserProgram store;
    return store;
}

#if JUCE_LINUX || JUCE_BSD
juce::String currentBrowserProgram()
{
    auto& store = browserProgram();
    const juce::ScopedLock sl(store.lock);
    return store.program;
}

// The openers started and not yet reaped; each is waited for without blocking on the next call, so none
// stays a zombie for longer than the next link.
struct StartedOpeners
{
    std::mutex lock;
    std::vector<pid_t> pids;

    void reapFinished()
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (auto it = pids.begin(); it != pids.end();)
        {
            int status = 0;
            // 0: still running. The pid itself, or an error (the host reaped it), ends the watch.
            it = waitpid(*it, &status, WNOHANG) == 0 ? it + 1 : pids.erase(it);
        }
    }

    void add(pid_t pid)
    {
        const std::lock_guard<std::mutex> guard(lock);
        pids.push_back(pid);
    }
};

StartedOpeners& startedOpeners()
{
    static StartedOpeners openers;
    return openers;
}

// Starts the program with the link as its one argument: posix_spawn takes the argument vector as it is,
// so no shell ever reads the link. The opener inherits no descriptor of the host beyond /dev/null as its
// standard streams (a listening socket kept by a browser would hold its port), and no blocked signals.
bool spawn(const juce::String& program, const juce::String& link)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::string programText = program.toStdString(), linkText = link.toStdString();
    char* arguments[] = { programText.data(), linkText.data(), nullptr };
    pid_t pid = 0;
    const auto failed = posix_spawnp(&pid, programText.c_str(), &actions, &attributes, arguments, environ);

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    startedOpeners().add(pid);
    return true;
}
#endif
} // namespace

namespace LinkOpener
{
juce::String toBrowserLink(const juce::String& address)
{
    const auto text = address.trim();
    const auto separator = text.indexOf("://");
    if (separator <= 0)
        return {};

    const auto scheme = text.substring(0, separator).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return {};

    const auto rest = text.substring(separator + 3);
    const auto authorityEnd = rest.indexOfAnyOf("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring(0, authorityEnd);
    if (! isPlainAuthority(authority))
        return {};

    return scheme + "://" + authority.toLowerCase()
           + percentEncoded(authorityEnd < 0 ? juce::String() : rest.substring(authorityEnd));
}

bool open(const juce::String& address)
{
    const auto link = toBrowserLink(address);
    if (link.isEmpty())
    {
        juce::Logger::writeToLog("Link not opened: not an http or https address with a host");
        return false;
    }

#if JUCE_LINUX || JUCE_BSD
    startedOpeners().reapFinished();
    return spawn(currentBrowserProgram(), link);
#else
    // Elsewhere JUCE hands the link to the system's own opener, with no shell in between.
    return juce::URL(link).launchInDefaultBrowser();
#endif
}

juce::String setBrowserProgram(const juce::String& program)
{
    auto& store = browserProgram();
    const juce::ScopedLock sl(store.lock);
    auto previous = store.program;
    store.program = program.isNotEmpty() ? program : juce::String(defaultBrowserProgram);
    return previous;
}
} // namespace LinkOpener
