// The "Scan for Audio" window: its layout, the "scanning" cover while the library scans, and a scan
// that goes on when the window closes.
#include "ui/online/ScanForAudioUI.h"
#include "ui/online/ScanForAudioWindow.h"

#include "online/AudioScanner.h"
#include "online/LibraryViews.h"
#include "online/LibraryAudioFixture.h"
#include "support/ReviewImages.h"

namespace
{
// The panel's mean brightness over a white ground: the cover darkens everything by two thirds.
float brightness(ScanForAudioUI& ui)
{
    // The snapshot can have transparent parts, so it is drawn over white to give each pixel a
    // definite brightness. Every third pixel in both directions is enough for a mean.
    const auto snapshot = ui.createComponentSnapshot(ui.getLocalBounds(), true, 1.0f);
    juce::Image image(juce::Image::RGB, snapshot.getWidth(), snapshot.getHeight(), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        g.drawImageAt(snapshot, 0, 0);
    }
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3, ++count)
            sum += static_cast<double>(image.getPixelAt(x, y).getBrightness());
    return static_cast<float>(sum / count);
}

// The "Scan for Audio" windows on the desktop.
juce::Array<juce::Component*> scanWindows()
{
    // Windows are found by name among the desktop's components. The pointers are borrowed, and the
    // array does not keep a window alive.
    juce::Array<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "Scan for Audio")
            windows.add(c);
    return windows;
}
} // namespace

class ScanForAudio : public LibraryAudioFixture
{};

TEST_F(ScanForAudio, TheWindowLaysOutItsListAndButtonAndCoversThemWhileScanning)
{
    // A plain new without a delete, because closeButtonPressed destroys the window; the
    // SafePointer turns null when that happens.
    auto* window = new ScanForAudioWindow(library.get());
    juce::Component::SafePointer<juce::Component> alive(window);
    auto* ui = dynamic_cast<ScanForAudioUI*>(window->getContentComponent());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(window->getName(), "Scan for Audio");
    EXPECT_EQ(ui->getBounds().getWidth(), 350);
    EXPECT_EQ(ui->getBounds().getHeight(), 420);
    EXPECT_EQ(ui->getFolderList().getBounds(), juce::Rectangle<int>(10, 30, 330, 350));
    EXPECT_EQ(ui->getScanButton().getBounds(), juce::Rectangle<int>(150, 390, 50, 20));
    EXPECT_EQ(ui->getScanButton().getButtonText(), "Scan");

    const auto idle = brightness(*ui);
    ReviewImages::write(window->createComponentSnapshot(window->getLocalBounds()), "scan-for-audio");
    auto loops = folder("Loops");
    writeAudio(loops.getChildFile("kick.wav"), 0.1);
    // A handshake with the scan: the hook sets held when the scan reaches a file, then waits for
    // release, so the test can look at the window in mid-scan. The hook refers to these locals, so
    // the scan must end before they go.
    std::atomic<bool> held { false }, release { false };
    const auto previous = AudioScanner::setFileHook([&](const juce::File&) {
        held = true;
        // The wait also ends when the thread is told to exit, so a cancelled scan is not stuck in
        // the hook.
        while (! release && ! juce::Thread::currentThreadShouldExit())
            juce::Thread::sleep(2);
    });
    ui->getFolderList().setPath(juce::FileSearchPath(loops.getFullPathName()));
    ui->getScanButton().triggerClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return held.load(); }));
    // With a third of the light left, an idle mean of 0.6 would fall to 0.2, well below the limit
    // of 0.3.
    EXPECT_LT(brightness(*ui), idle * 0.5f);
    ReviewImages::write(window->createComponentSnapshot(window->getLocalBounds()), "scan-for-audio-scanning");

    window->closeButtonPressed(); // the scan goes on
    EXPECT_EQ(alive, nullptr);
    EXPECT_TRUE(library->isScanning());
    release = true;
    ASSERT_TRUE(waitForScan());
    // Put back only after the scan has ended, so the hook is not exchanged while a scan may still
    // call it.
    AudioScanner::setFileHook(previous);
    EXPECT_EQ(library->samples.getNumChildren(), 1);
    EXPECT_EQ(library->getLibraryPaths().toString(), loops.getFullPathName());
}

TEST_F(ScanForAudio, TheCoverGoesAtTheFirstRepaintAfterTheScan)
{
    ScanForAudioUI ui(library.get());
    auto loops = folder("Loops");
    writeAudio(loops.getChildFile("kick.wav"), 0.1);
    ui.getFolderList().setPath(juce::FileSearchPath(loops.getFullPathName()));
    // Measured after the folder is set, since the list's entry changes the picture too and must be
    // in both readings.
    const auto idle = brightness(ui);
    ui.getScanButton().triggerClick();
    ASSERT_TRUE(waitForScan());
    // The end of the scan does not by itself clear the cover. The panel's timer runs on the
    // message thread, so messages are pumped until it has stopped.
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! ui.isTimerRunning(); }));
    EXPECT_NEAR(brightness(ui), idle, 0.01f);
}

TEST_F(ScanForAudio, TheLibraryOpensItsWindowThroughTheMakerUiSetsAndNoneWithout)
{
    ASSERT_TRUE(scanWindows().isEmpty());
    // Makers are kept statically, so one installed earlier in the same process would open a window
    // here.
    ViewMakers<LibraryViews::PathsWindow>::clear();
    library->selectLibraryPaths();
    EXPECT_TRUE(scanWindows().isEmpty()) << "a headless host opened a window";

    ScanForAudioWindow::installMakers();
    library->selectLibraryPaths();
    const auto opened = scanWindows();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_NE(dynamic_cast<ScanForAudioWindow*>(opened.getFirst()), nullptr);
    // The library opened the window but the test has to delete it, or it would stay on the desktop
    // for later tests to find.
    delete opened.getFirst();
}
