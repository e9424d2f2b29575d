#include "framework/plugin/TestPlugin.h"

#include <gtest/gtest.h>

TEST(MySharedData, OneInstanceIsSharedAndEveryObjectRegistersOnce)
{
    juce::SharedResourcePointer<MySharedData> shared;
    const auto before = shared->getNumRegistered();
    {
        TestPlugin a, b;
        EXPECT_EQ(&a.getSharedData(), &shared.get());
        a.setAsMasterProcessor(true); // registers again: still once
        EXPECT_EQ(shared->getNumRegistered(), before + 2);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    EXPECT_EQ(shared->getNumRegistered(), before);
}

TEST(MySharedData, UserDataTakesTheAnswersPropertiesAndChildren)
{
    juce::SharedResourcePointer<MySharedData> shared;
    juce::ValueTree answer("userData");
    answer.setProperty("email", "someone@example.com", nullptr);
    answer.appendChild(juce::ValueTree("purchases"), nullptr);
    shared->update_QV_UserData(answer);
    EXPECT_EQ(shared->getEmail(), "someone@example.com");
    EXPECT_TRUE(shared->getUserData().getChildWithName("purchases").isValid());
}
