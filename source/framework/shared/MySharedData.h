#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

class InternalPlugin;

// The one object per process that all plug-in objects share (held through
// juce::SharedResourcePointer): the registry of live plug-in objects, the focused object, the user data
// and the internal rate and block size. The library, settings, plug-in formats, device manager and play
// head join it with their own subsystems.
class MySharedData
{
public:
    static inline const juce::Identifier userDataId { "userData" };
    static inline const juce::Identifier emailId { "email" };
    static inline const juce::Identifier userIdId { "userId" };

    MySharedData();
    ~MySharedData();

    //==== Registry (own lock) ========================================================================
    void registerInstance(InternalPlugin* p);
    void deregisterInstance(InternalPlugin* p);
    bool isRegistered(InternalPlugin* p) const;
    int getNumRegistered() const;

    // Calls f with every registered plug-in object under the registry lock until f returns true; true
    // when one did. Works on the live shared data, and finds nothing when there is none.
    template <typename Fn>
    static bool anyRegistered(Fn&& f)
    {
        const juce::ScopedLock sl(instanceLock());
        auto* shared = liveInstance();
        if (shared == nullptr)
            return false;

        const juce::ScopedLock rl(shared->registryLock);
        for (auto* p : shared->registry)
            if (f(*p))
                return true;
        return false;
    }

    //==== Focus (message thread) =====================================================================
    // Makes p the focused plug-in object and tells every registered object that the focus moved.
    void setFocused(InternalPlugin* p);
    InternalPlugin* getFocused() const;

    //==== User data ==================================================================================
    juce::ValueTree getUserData() const { return userData; }
    juce::String getEmail() const { return userData[emailId].toString(); }
    // Copies the properties and children of a web answer into the user data.
    void update_QV_UserData(const juce::ValueTree& answer);

    // The look-and-feel arrives with the interface toolkit; until then there is nothing to refresh.
    void refreshStyleSheet() {}

    //==== Rates published by the master's preparation ================================================
    void setInternalSampleRate(float rate) noexcept { internalSampleRate.store(rate); }
    float getInternalSampleRate() const noexcept { return internalSampleRate.load(); }
    void setInternalBlockSize(int size) noexcept { internalBlockSize.store(size); }
    int getInternalBlockSize() const noexcept { return internalBlockSize.load(); }

    // True inside the Audio Unit validator, where the shared data runs reduced (no registry).
    static bool isValidatorProcess();

private:
    static juce::CriticalSection& instanceLock();
    static MySharedData*& liveInstance();

    const bool reduced;
    juce::ValueTree userData { userDataId };
    juce::CriticalSection registryLock;
    juce::Array<InternalPlugin*> registry;
    juce::WeakReference<InternalPlugin> focused;
    std::atomic<float> internalSampleRate { 0.0f };
    std::atomic<int> internalBlockSize { 512 };

    JUCE_DECLARE_NON_COPYABLE(MySharedData)
};
