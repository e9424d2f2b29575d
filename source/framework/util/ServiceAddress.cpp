/*
 * Keeps the service's base address, its download hosts and a placeholder email behind one lock,
 * and decides which addresses may be used for requests and fetches. Setters store what they are
 * given after light tidying; the base address is judged when getTrustedBaseAddress reads it. Both
 * checks reduce an address to scheme, host and port through originOf, so whatever that parser
 * refuses is refused everywhere. forLog stands apart and merely shortens text for a log line.
 */
#include "framework/util/ServiceAddress.h"

#include <optional>

namespace
{
// Lower case matters because matchesHost compares exactly and originOf yields lower-case hosts. A
// comma followed by a blank produces an empty token, which is removed.
juce::StringArray hostList(const juce::String& text)
{
    auto hosts = juce::StringArray::fromTokens(text.toLowerCase(), ", \t\r\n", {});
    hosts.removeEmptyStrings();
    return hosts;
}

struct AddressStore
{
    juce::CriticalSection lock;
    juce::String address { ServiceAddress::defaultBaseAddress };
    juce::String placeholderEmail { ServiceAddress::defaultPlaceholderEmail };
    juce::StringArray downloadHosts { hostList(ServiceAddress::defaultDownloadHosts) };
};

AddressStore& addressStore()
{
    static AddressStore store;
    return store;
}

struct Origin
{
    juce::String scheme, host; // both in lower case
    int port = 0;

    // Plain comparison is enough because originOf fills in the default port: an https address
    // without a port equals the same one with ":443".
    bool operator==(const Origin& other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

bool isHostName(const juce::String& host)
{
    return host.isNotEmpty() && ! host.startsWithChar('.') && ! host.startsWithChar('-')
           && host.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789-._");
}

bool isBracketedIPv6(const juce::String& host)
{
    return host.length() > 2 && host.startsWithChar('[') && host.endsWithChar(']')
           && host.substring(1, host.length() - 1).containsOnly("0123456789abcdef:.");
}

// Scheme, host and port of an "http" or "https" address; nothing for any other scheme, and nothing for
// an authority with user information, blanks, escapes or anything else that URL parsers read differently.
std::optional<Origin> originOf(const juce::String& address)
{
    const auto separator = address.indexOf("://");
    if (separator <= 0)
        return {};

    Origin origin;
    origin.scheme = address.substring(0, separator).toLowerCase();
    if (origin.scheme != "http" && origin.scheme != "https")
        return {};

    // The authority ends at the first slash only, so a "?" or "#" that comes before any slash
    // lands in it and the address is refused.
    const auto authority = address.substring(separator + 3).upToFirstOccurrenceOf("/", false, false).toLowerCase();
    if (authority.isEmpty() || authority.containsAnyOf("@?#\\% \t\r\n"))
        return {};

    // Gives -1 when there is no port, and 0 for a missing "]" or an empty host before the colon.
    // "[::1]:8080" gives 5, leaving "[::1]" as host and ":8080" as port text.
    const auto hostEnd = authority.startsWithChar('[') ? authority.indexOfChar(']') + 1 : authority.indexOfChar(':');
    if (hostEnd == 0)
        return {};
    origin.host = hostEnd < 0 ? authority : authority.substring(0, hostEnd);
    const auto portText = hostEnd < 0 ? juce::String() : authority.substring(hostEnd);

    if (! isHostName(origin.host) && ! isBracketedIPv6(origin.host))
        return {};

    origin.port = origin.scheme == "https" ? 443 : 80;
    if (portText.isNotEmpty())
    {
        // The colon test also catches text straight after a bracket, as in "[::1]x". Five digits
        // at most keep the number within an int; 99999 then fails the range check.
        const auto digits = portText.substring(1);
        if (! portText.startsWithChar(':') || digits.isEmpty() || digits.length() > 5
            || ! digits.containsOnly("0123456789"))
            return {};
        origin.port = digits.getIntValue();
        if (origin.port < 1 || origin.port > 65535)
            return {};
    }
    return origin;
}

bool isLoopbackIPv4(const juce::String& host)
{
    // All four parts must be numbers, so a host name that merely begins with "127." does not count
    // as loopback.
    const auto parts = juce::StringArray::fromTokens(host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

bool isLoopbackHost(const juce::String& host) { return host == "localhost" || host == "[::1]" || isLoopbackIPv4(host); }

bool matchesHost(const juce::String& pattern, const juce::String& host)
{
    if (pattern.startsWith("*."))
    {
        // The leading dot stays in the suffix: "cdn.example.com" matches "*.example.com", while
        // "example.com" and "myexample.com" do not.
        const auto parent = pattern.substring(1); // ".example.com"
        return host.length() > parent.length() && host.endsWith(parent);
    }
    return host == pattern;
}
} // namespace

namespace ServiceAddress
{
juce::String getBaseAddress()
{
    auto& store = addressStore();
    const juce::ScopedLock sl(store.lock);
    return store.address;
}

void setBaseAddress(const juce::String& newAddress)
{
    auto address = newAddress.trim();

    // The closing slash lets endpoint append a path directly, so paths are passed without a
    // leading one.
    if (address.isEmpty())
        address = defaultBaseAddress;
    else if (! address.endsWithChar('/'))
        address << '/';

    auto& store = addressStore();
    const juce::ScopedLock sl(store.lock);
    store.address = address;
}

juce::String endpoint(const juce::String& path) { return getBaseAddress() + path; }

bool isTrustedBaseAddress(const juce::String& address)
{
    const auto origin = originOf(address);
    return origin.has_value() && (origin->scheme == "https" || isLoopbackHost(origin->host));
}

juce::String getTrustedBaseAddress()
{
    // One copy is both judged and returned, so a change from another thread cannot slip in
    // between.
    const auto address = getBaseAddress();
    return isTrustedBaseAddress(address) ? address : juce::String();
}

juce::StringArray getDownloadHosts()
{
    auto& store = addressStore();
    const juce::ScopedLock sl(store.lock);
    return store.downloadHosts;
}

void setDownloadHosts(const juce::StringArray& hosts)
{
    // Joining and splitting again breaks up entries that hold several hosts. A list with no hosts
    // restores the defaults, so the stored list is not emptied this way.
    auto list = hostList(hosts.joinIntoString(" "));
    if (list.isEmpty())
        list = hostList(defaultDownloadHosts);

    auto& store = addressStore();
    const juce::ScopedLock sl(store.lock);
    store.downloadHosts = list;
}

bool isTrustedFetchAddress(const juce::String& address)
{
    const auto origin = originOf(address);
    if (! origin.has_value())
        return false;

    // Without an accepted base address this is empty, and just the download hosts can match. An
    // exact origin match is the one way plain http passes, which needs a loopback service: with a
    // base on localhost port 5000, http on port 6000 is refused.
    const auto service = originOf(getTrustedBaseAddress());
    if (service.has_value() && *origin == *service)
        return true;
    if (origin->scheme != "https")
        return false;
    // From here on the port is not compared: https on the service's host or on a listed download
    // host passes with any valid port.
    if (service.has_value() && origin->host == service->host)
        return true;

    for (const auto& pattern : getDownloadHosts())
        if (matchesHost(pattern, origin->host))
            return true;
    return false;
}

juce::String forLog(const juce::String& address)
{
    const auto separator = address.indexOf("://");
    auto text = address.upToFirstOccurrenceOf("?", false, false).upToFirstOccurrenceOf("#", false, false);
    if (separator > 0)
    {
        const auto scheme = text.substring(0, separator);
        auto rest = text.substring(separator + 3);
        const auto authority = rest.upToFirstOccurrenceOf("/", false, false);
        const auto path = rest.substring(authority.length());
        // Drops user information up to the last "@" of the authority; without one, JUCE returns
        // the whole text. So "name:word@host/x?key=1" after the scheme becomes "host/x", and an
        // "@" in the path stays.
        text = scheme + "://" + authority.fromLastOccurrenceOf("@", false, false) + path;
    }
    // One line: nothing that could start another or rewrite this one.
    juce::String line;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            line += *p;
    return line;
}

juce::String getPlaceholderEmail()
{
    auto& store = addressStore();
    const juce::ScopedLock sl(store.lock);
    return store.placeholderEmail;
}

void setPlaceholderEmail(const juce::String& address)
{
    const auto trimmed = address.trim();
    auto& store = addressStore();
    const juce::ScopedLock sl(store.lock);
    store.placeholderEmail = trimmed.isNotEmpty() ? trimmed : juce::String(defaultPlaceholderEmail);
}
} // namespace ServiceAddress
