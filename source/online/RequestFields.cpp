/*
 * Turns the shared user data of the web client into the address, e-mail, number and product name
 * its requests carry. Each call reads that data afresh and keeps nothing, so a change of user
 * shows in the next request built.
 */
#include "online/RequestFields.h"

#include "framework/util/ServiceAddress.h"
#include "online/API_Adaptor.h"

namespace RequestFields
{
juce::URL endpoint(const juce::String& path) { return juce::URL(ServiceAddress::endpoint(path)); }

juce::String email() { return API_Adaptor::getUserData()["email"].toString(); }

bool hasEmail() { return API_Adaptor::getUserData().hasProperty("email"); }

bool isRealEmail(const juce::String& address)
{
    return address.isNotEmpty() && address != ServiceAddress::getPlaceholderEmail();
}

int userId() { return API_Adaptor::getUserData().getProperty("id", -1); }

juce::String withoutProductPrefix(const juce::String& product)
{
    // The match is exact and cuts three characters: "QV Keys" gives "Keys".
    return product.startsWith("QV ") ? product.substring(3) : product;
}

juce::URL withFieldIf(const juce::URL& url, bool condition, const juce::String& name, const juce::String& value)
{
    return condition ? url.withParameter(name, value) : url;
}
} // namespace RequestFields
