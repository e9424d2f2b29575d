#include "framework/util/ServiceAddress.h"

namespace
{
struct AddressStore
{
    juce::CriticalSection lock;
    juce::String address { ServiceAddress::defaultBaseAddress };
};

AddressStore& addressStore()
{
    static AddressStore store;
    return store;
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
} // namespace ServiceAddress
