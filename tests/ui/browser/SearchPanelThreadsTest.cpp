// The search panel's threads against the message thread: typing, answers and clears at once, and a panel
// that goes while its parser still holds an answer.
#include "BrowserFixture.h"

#include <atomic>
#include <thread>

namespace
{
// Ids and names repeat every 17 rounds and packs every 2, so rounds 0 and 17 both give id 0, first
// in pack "P" and then in "Q": later answers bring known ids back with other contents.
API_Adaptor::Response searchAnswer(const juce::URL& url, int round)
{
    API_Adaptor::Response answer;
    answer.url = url;
    juce::ValueTree presets("presets");
    juce::ValueTree preset("preset");
    preset.setProperty("id", round % 17, nullptr);
    preset.setProperty("name", "Kick " + juce::String(round % 17), nullptr);
    preset.setProperty("pack", round % 2 == 0 ? "P" : "Q", nullptr);
    presets.appendChild(preset, nullptr);
    answer.tree.appendChild(presets, nullptr);
    return answer;
}
} // namespace

class SearchPanelThreads : public BrowserTest
{};

TEST_F(SearchPanelThreads, TypingAnswersAndClearsAtOnceNeverDeadlock)
{
    juce::ValueTree list("presets");
    // Ids 500 to 529 stay clear of the online ids 0 to 16, so no local preset shares an id with an
    // answer.
    for (int i = 0; i < 30; ++i)
        list.appendChild(item({ { "id", 500 + i }, { "name", "Kick local " + juce::String(i) }, { "pack", "L" } }),
                         nullptr);
    plugin.setPresetsTree(list);
    auto& panel = openLayout();
    const auto url = service.endpoint("presets/get_presets/").withParameter("product_name", plugin.getName());

    std::atomic<bool> done { false };
    std::thread merger([&] {
        for (int round = 0; round < 300 && ! done; ++round)
        {
            panel.addOnlineResults(searchAnswer(url, round).tree);
            // The next round merges this same answer directly, so one answer can reach the panel
            // both from this thread and through the parser.
            panel.getParser().addResponseToParse(searchAnswer(url, round + 1));
        }
    });

    for (int round = 0; round < 300; ++round)
    {
        panel.getSearchBox().setText(round % 3 == 0 ? "kick" : "kick " + juce::String(round % 7),
                                     juce::sendNotification);
        if (round % 5 == 0)
            panel.clearSearch();
        pump(1);
    }
    // Ends the merger after its current round if it is still at work. The join has to come before
    // the panel goes, since the thread holds a reference to it.
    done = true;
    merger.join();
    EXPECT_TRUE(pumpMessagesUntil(
        [&] { return ! panel.isLocalSearchRunning() && ! panel.getParser().isThreadRunning(); }, 10000));
}

TEST_F(SearchPanelThreads, APanelGoneWhileItsParserHoldsAnAnswerIsNotTouchedAfter)
{
    auto& panel = openLayout();
    pump(100);
    juce::WaitableEvent locked;
    std::thread holder([&] {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        // Signalled with the lock already held, so the test does not go on before the parser is
        // bound to wait.
        locked.signal();
        juce::Thread::sleep(200);
    });
    ASSERT_TRUE(locked.wait(5000));
    auto answer = searchAnswer(service.endpoint("presets/get_presets/"), 1);
    answer.tree.appendChild(juce::ValueTree("pagination"), nullptr);
    panel.getParser().addResponseToParse(answer);
    juce::Thread::sleep(50); // the parser now waits for searchLock with the answer in hand
    // About 50 ms of the 200 ms hold have passed, so the panel goes while the lock is still taken.
    layout.reset();
    holder.join();
    pump(100); // the parser's posted call finds no panel
    SUCCEED();
}
