/*
 * Checks that one joint call which fills two DetectorWindows leaves both with exactly the RMS and
 * peak they would have had if filled separately. Twin windows get the same samples through
 * addSamples and serve as the reference after each step.
 */
#include "effects/dynamics/DetectorWindow.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DetectorWindow, TwoWindowsFilledBesideEachOtherEndAsEachFilledAlone)
{
    // Windows that move together (the shared loop, across wraps and a window change) and windows apart.
    struct Case
    {
        // offsetB is how many samples b receives in advance; it must not exceed run, the length of
        // the buffers.
        int window, run, offsetB;
    };
    for (const auto& c : { Case { 48, 16, 0 }, Case { 960, 256, 0 }, Case { 7, 300, 0 }, Case { 48, 16, 5 } })
    {
        DetectorWindow a, b, aloneA, aloneB;
        for (auto* w : { &a, &b, &aloneA, &aloneB })
        {
            // Twice the window leaves room for the later growth by 3: the smallest case needs 10
            // of 14.
            w->setCapacity(2 * c.window);
            w->setWinSize(c.window);
        }
        juce::Random random(21);
        std::vector<float> x((size_t) c.run), y((size_t) c.run);
        const auto fill = [&] {
            for (int i = 0; i < c.run; ++i)
            {
                x[(size_t) i] = random.nextFloat() - 0.5f;
                // Four times the range of x, so mixing up the two windows would change the
                // results.
                y[(size_t) i] = 4.0f * (random.nextFloat() - 0.5f);
            }
        };
        fill();
        b.addSamples(y.data(), c.offsetB);
        aloneB.addSamples(y.data(), c.offsetB);
        for (int step = 0; step < 40; ++step)
        {
            if (step == 20)
                for (auto* w : { &a, &b, &aloneA, &aloneB })
                    w->setWinSize(c.window + 3);
            fill();
            DetectorWindow::addSamplesBeside(a, x.data(), b, y.data(), c.run);
            aloneA.addSamples(x.data(), c.run);
            aloneB.addSamples(y.data(), c.run);
            // Exact equality on purpose: the joint path has to round just as the single one does.
            ASSERT_EQ(a.getRms(), aloneA.getRms()) << c.window << " step " << step;
            ASSERT_EQ(b.getRms(), aloneB.getRms()) << c.window << " step " << step;
            ASSERT_EQ(a.getPeak(), aloneA.getPeak()) << c.window << " step " << step;
            ASSERT_EQ(b.getPeak(), aloneB.getPeak()) << c.window << " step " << step;
        }
    }
}
