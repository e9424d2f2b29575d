#include "framework/shared/MySharedData.h"

#include "framework/plugin/InternalPlugin.h"

MySharedData::MySharedData() : reduced(isValidatorProcess())
{
    const juce::ScopedLock sl(instanceLock());
    liveInstance() = this;
}

MySharedData::~MySharedData()
{
    const juce::ScopedLock sl(instanceLock());
    if (liveInstance() == this)
        liveInstance() = nullptr;
}

juce::CriticalSection& MySharedData::instanceLock()
{
    static juce::CriticalSection lock;
    return lock;
}

MySharedData*& MySharedData::liveInstance()
{
    static MySharedData* instance = nullptr;
    return instance;
}

bool MySharedData::isValidatorProcess()
{
    const auto name = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFileName();
    return name.containsIgnoreCase("auval") || name.containsIgnoreCase("auvaltool");
}

void MySharedData::registerInstance(InternalPlugin* p)
{
    if (reduced || p == nullptr)
        return;
    const juce::ScopedLock sl(registryLock);
    registry.addIfNotAlreadyThere(p);
}

void MySharedData::deregisterInstance(InternalPlugin* p)
{
    const juce::ScopedLock sl(registryLock);
    registry.removeAllInstancesOf(p);
}

bool MySharedData::isRegistered(InternalPlugin* p) const
{
    const juce::ScopedLock sl(registryLock);
    return registry.contains(p);
}

int MySharedData::getNumRegistered() const
{
    const juce::ScopedLock sl(registryLock);
    return registry.size();
}

void MySharedData::setFocused(InternalPlugin* p)
{
    focused = p;

    juce::Array<juce::WeakReference<InternalPlugin>> toTell;
    {
        const juce::ScopedLock sl(registryLock);
        for (auto* r : registry)
            toTell.add(r);
    }
    for (auto& r : toTell)
        if (auto* plugin = r.get())
            plugin->globalFocusChanged();
}

InternalPlugin* MySharedData::getFocused() const
{
    return focused.get();
}

void MySharedData::update_QV_UserData(const juce::ValueTree& answer)
{
    if (! answer.isValid())
        return;
    for (int i = 0; i < answer.getNumProperties(); ++i)
    {
        const auto name = answer.getPropertyName(i);
        userData.setProperty(name, answer[name], nullptr);
    }
    for (const auto& child : answer)
        userData.appendChild(child.createCopy(), nullptr);
}
