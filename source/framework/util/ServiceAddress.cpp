#include "framework/util/ServiceAddress.h"

namespace
{
struct AddressStore
{
    juce::CriticalSection lock;
    juce::String address { ServiceAddress::defaultBaseAddress };
    juce::String placeholderEmail { ServiceAddress::defaultPlaceholderEmail };
};

AddressStore& addressStore()
{
    static AddressStore store;
    return store;
}

bool isLoopbackHost(const juce::String& host)
{
    return host == "127.0.0.1" || host == "localhost" || (host.endsWith(".localhost") && host.length() > 10);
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
    const auto scheme = address.upToFirstOccurrenceOf("://", false, false).toLowerCase();
    const auto authority = address.fromFirstOccurrenceOf("://", false, false).upToFirstOccurrenceOf("/", false, false);

    if (! address.contains("://") || authority.containsAnyOf("@?#\\ \t\r\n"))
        return false;

    const auto port = authority.fromLastOccurrenceOf(":", false, false);
    const bool hasPort = authority.containsChar(':');

    if (hasPort && (port.isEmpty() || ! port.containsOnly("0123456789")))
        return false;

    const auto host = (hasPort ? authority.upToLastOccurrenceOf(":", false, false) : authority).toLowerCase();

    if (host.isEmpty())
        return false;

    if (scheme == "https")
        return true;

    return scheme == "http" && isLoopbackHost(host);
}

juce::String getTrustedBaseAddress()
{
    const auto address = getBaseAddress();
    return isTrustedBaseAddress(address) ? address : juce::String();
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
