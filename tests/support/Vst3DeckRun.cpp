/*
 * Plays a clip through the built bundle and turns the recorded output into speed figures. A clip
 * is written first, its path is put into a host state, that state is restored into a new instance,
 * and the recorded samples are then measured. The recording and the measuring share one phase
 * list, and the recorded phase starts tie the two together, so both must get the same list.
 * Settings reach the bundle through files, so the temporary home has to exist before they are
 * written and last until the run is over.
 */
#include "support/Vst3DeckRun.h"

#include "support/Meters.h"
#include "support/MessagePump.h"
#include "support/OfflineBundle.h"
#include "support/ProcessorFixture.h"
#include "support/UniqueTemporaryFolder.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"
#include "turntable/VantorelProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <numeric>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace Vst3DeckRun
{
namespace
{
// A variable that did not exist is removed again, because setting it to an empty string would
// leave it defined.
void setVariable(const char* name, bool had, const juce::String& value)
{
    if (had)
        setenv(name, value.toRawUTF8(), 1);
    else
        unsetenv(name);
}

// Takes the half-open range from..to, which must lie inside v; an empty range gives 0 instead of a
// division by zero.
double meanOf(const std::vector<double>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += v[i];
    return to > from ? sum / static_cast<double>(to - from) : 0.0;
}
} // namespace

TemporaryHome::TemporaryHome() : root(UniqueTemporaryFolder::create("VantorelDeckRun"))
{
    const auto* home = std::getenv("HOME");
    const auto* configHome = std::getenv("XDG_CONFIG_HOME");
    hadHome = home != nullptr;
    hadConfigHome = configHome != nullptr;
    // The text is copied into strings because a later setenv may invalidate the pointers getenv
    // returned.
    previousHome = hadHome ? juce::String(home) : juce::String();
    previousConfigHome = hadConfigHome ? juce::String(configHome) : juce::String();

    const auto config = root.getChildFile("home/.config");
    config.createDirectory();
    setenv("HOME", root.getChildFile("home").getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    // setRoots hands back the roots it replaces, which the destructor needs. The settings are
    // written after this, when the roots and both variables already lead into the temporary
    // folder.
    previousRoots = MakerFolders::setRoots({ config, root.getChildFile("machine") });
    OfflineBundle::writeSettings();
}

TemporaryHome::~TemporaryHome()
{
    // Roots and variables go back before the folder is deleted, so they never name a folder that
    // is gone.
    MakerFolders::setRoots(previousRoots);
    setVariable("HOME", hadHome, previousHome);
    setVariable("XDG_CONFIG_HOME", hadConfigHome, previousConfigHome);
    root.deleteRecursively();
}

juce::File writeQuadratureClip(const juce::File& folder, double sampleRate, double toneHz, double seconds)
{
    const auto file = folder.getChildFile("quadrature.wav");
    const auto n = static_cast<int>(seconds * sampleRate);
    juce::AudioBuffer<float> audio(2, n);
    for (int i = 0; i < n; ++i)
    {
        // The phase is worked out from i for each sample, not summed up, so rounding errors do not
        // build up over a long clip. The right channel runs a quarter period ahead of the left.
        const double phase = juce::MathConstants<double>::twoPi * toneHz * i / sampleRate;
        audio.setSample(0, i, static_cast<float>(0.5 * std::sin(phase)));
        audio.setSample(1, i, static_cast<float>(0.5 * std::cos(phase)));
    }
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (stream->failedToOpen())
        return {};
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return {};
    // Until here the unique_ptr still owns the stream, so the early return for a null writer frees
    // it; without the release both owners would delete it.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer(audio, 0, n) ? file : juce::File();
}

bool writeSettings(const std::function<void(Turntable&)>& configure)
{
    std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
    auto* processor = dynamic_cast<VantorelProcessor*>(plugin.get());
    if (processor == nullptr)
        return false;
    processor->setRateAndBufferSizeDetails(44100.0, 512);
    processor->prepareToPlay(44100.0, 512);
    // The settings count as loaded once their common part is in; the deck's own part follows on the same
    // job, and a deck configured before it would be set back to the stored settings.
    const bool loaded = pumpMessagesUntil(
        [processor] { return processor->getSharedData().isSettingsLoaded() && ! processor->isLoadingOrSaving(); },
        120000);
    // After a timeout configure is not called and nothing is saved, so the stored settings stay as
    // they were.
    if (loaded)
    {
        configure(*processor->getDeck());
        processor->saveSettings();
    }
    processor->releaseResources();
    return loaded;
}

// The state carries the clip's path, not its audio, so the file must still exist when the state is
// restored. The rate and block size here serve this short-lived instance and do not bind the later
// run.
juce::MemoryBlock stateWithPlayerClip(const juce::File& clip, juce::String& error)
{
    auto source = Vst3Host::createInstance(44100.0, 512, error);
    return source != nullptr ? Vst3State::withPlayerPath(*source, clip.getFullPathName()) : juce::MemoryBlock();
}

// On an early return error holds the reason, and created tells whether an instance came up at all.
// A clip that never sounds is no error: the phases still run and audible stays false unless the
// left channel sounds during them.
Run play(const juce::MemoryBlock& state, double sampleRate, int blockSize, const std::vector<Phase>& phases,
         bool prepareAgain)
{
    Run run;
    auto instance = Vst3Host::createInstance(sampleRate, blockSize, run.error);
    if (instance == nullptr)
        return run;
    run.created = true;
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ProcessorFixture fixture(*instance);
    instance->setPlayHead(nullptr);
    if (! fixture.prepare(sampleRate, blockSize))
    {
        run.error = "the bundle refused a stereo layout";
        return run;
    }
    // The clip loads on the message thread and the motor settles on its own: two seconds of silence.
    const auto settleBlocks = juce::jmax(1, static_cast<int>(0.02 * sampleRate / blockSize));
    // The block count per turn is rounded down but at least 1: at 44.1 kHz, blocks of 64 give 13
    // and blocks of 512 give 1. Messages are pumped between the blocks because loading depends on
    // them.
    for (int wait = 0; wait < 100; ++wait)
    {
        ProcessorFixture::pumpMessages(10);
        fixture.processBlocks(settleBlocks);
    }
    // The state is not restored a second time, so what was loaded has to last through the second
    // prepare.
    if (prepareAgain)
    {
        fixture.prepare(sampleRate, blockSize);
        for (int wait = 0; wait < 10; ++wait)
        {
            ProcessorFixture::pumpMessages(10);
            fixture.processBlocks(settleBlocks);
        }
    }

    // One block fed by the phase; whether it sounds on the left.
    juce::int64 position = 0;
    // The buffer is input and output at once: the phase fills it, processing overwrites it, and
    // the magnitude is read afterwards. The threshold of 0.001 is -60 dBFS.
    const auto step = [&](const Phase& phase) {
        auto& buffer = fixture.getBuffer();
        buffer.clear();
        fixture.getMidi().clear();
        phase.feed(buffer, fixture.getMidi(), position);
        fixture.processBlock();
        position += blockSize;
        return buffer.getMagnitude(0, 0, blockSize) > 1.0e-3f;
    };

    // "Play 1" does not start a clip that is still loading on the bundle's threads, which a busy machine
    // makes take seconds: it is let go and pressed again, with the record turning as in the first phase,
    // until the clip sounds.
    auto* playOne = instance->getParameters()[2];
    // At 44.1 kHz and 512 samples this is 172 blocks, the longest a single press is given to
    // sound.
    const int twoSeconds = static_cast<int>(2.0 * sampleRate / blockSize);
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
    for (bool sounding = false; ! sounding && juce::Time::getMillisecondCounter() < giveUpAt;)
    {
        // The released value gets a block of its own, so the following 1.0 reaches the bundle as a
        // fresh press.
        playOne->setValue(0.0f);
        step(phases.front());
        playOne->setValue(1.0f);
        for (int b = 0; b < twoSeconds && ! sounding; ++b)
        {
            sounding = step(phases.front());
            if (b % 64 == 0)
                ProcessorFixture::pumpMessages(1);
        }
    }

    // The phases count from their own start.
    position = 0;
    // The start value 0.0 keeps the sum a double; with an integer 0, phases of 1.5 s and 1.5 s
    // would add up to 2. The total merely sizes the reservation.
    const auto total = static_cast<size_t>(
        std::accumulate(phases.begin(), phases.end(), 0.0, [](double s, const Phase& p) { return s + p.seconds; })
        * sampleRate);
    run.left.reserve(total + static_cast<size_t>(blockSize));
    run.right.reserve(total + static_cast<size_t>(blockSize));
    for (const auto& phase : phases)
    {
        // Starts come from the samples recorded so far, since phases are cut to whole blocks: 2 s
        // at 44.1 kHz and 512 samples is 172 blocks, or 88064 samples instead of 88200.
        run.phaseStarts.push_back(run.left.size());
        const auto blocks = static_cast<int>(phase.seconds * sampleRate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            auto& buffer = fixture.getBuffer();
            buffer.clear();
            fixture.getMidi().clear();
            phase.feed(buffer, fixture.getMidi(), position);
            fixture.processBlock();
            for (int i = 0; i < blockSize; ++i)
            {
                run.left.push_back(buffer.getSample(0, i));
                run.right.push_back(buffer.getSample(1, i));
                run.audible = run.audible || std::abs(buffer.getSample(0, i)) > 1.0e-3f;
            }
            position += blockSize;
            if (b % 64 == 0)
                ProcessorFixture::pumpMessages(1);
        }
    }
    return run;
}

Figures measure(const Run& run, const std::vector<Phase>& phases, double sampleRate, double toneHz)
{
    Figures figures;
    const auto speeds = Meters::quadratureSpeed(run.left.data(), run.right.data(), static_cast<int>(run.left.size()),
                                                sampleRate, toneHz);
    // The meter's 1 ms is a whole number of samples (44 at 44.1 kHz): samples and times convert through it, or
    // at 44.1 kHz a phase that starts 2 s into a run is looked for 4.5 ms early, and each time after it reads
    // 4.5 ms long.
    const auto meterWindow = static_cast<size_t>(juce::jmax(1L, std::lround(0.001 * sampleRate)));
    // At 44.1 kHz one value covers 44 / 44100 s, or 0.998 ms; at 48 kHz it is exactly 1 ms.
    const double msPerValue = 1000.0 * static_cast<double>(meterWindow) / sampleRate;
    // Rounds down: sample 88064 with a window of 44 falls into value 2001.
    const auto valueAt = [meterWindow](size_t sample) { return sample / meterWindow; };
    constexpr size_t window = 500;
    for (size_t p = 0; p < phases.size(); ++p)
    {
        // A phase ends where the next one starts, the last one where the speeds end. The window is
        // not cut at the phase's own start, so a phase shorter than 500 values also averages the
        // tail of the one before.
        const size_t end = juce::jmin(speeds.size(),
                                      p + 1 < phases.size() ? valueAt(run.phaseStarts[p + 1]) : speeds.size());
        figures.settled.push_back(end >= window ? meanOf(speeds, end - window, end) : 0.0);
    }
    if (phases.size() < 2 || run.phaseStarts.size() != phases.size())
        return figures;

    // The step needs a full window before it for the jitter and at least one value after it;
    // otherwise the step figures stay 0.
    const size_t step = valueAt(run.phaseStarts.back());
    if (step < window || step >= speeds.size())
        return figures;
    // Both speeds are the expected ones, not measured ones. Going from 1.0 to 1.5, the 90 % point
    // is the first value at least 0.45 away from 1.0. If none gets there, the time runs to the end
    // of the recording.
    const double from = phases[phases.size() - 2].expected, to = phases.back().expected;
    size_t reached90 = step;
    while (reached90 < speeds.size() && std::abs(speeds[reached90] - from) < 0.9 * std::abs(to - from))
        ++reached90;
    // Searching backwards from the end means a late overshoot still counts as unsettled. If the
    // very last value is off target, the result is the whole length after the step.
    size_t within1 = speeds.size();
    while (within1 > step && std::abs(speeds[within1 - 1] - to) <= 0.01 * std::abs(to))
        --within1;
    figures.to90Ms = static_cast<double>(reached90 - step) * msPerValue;
    figures.within1Ms = static_cast<double>(within1 - step) * msPerValue;

    // The spread is taken around the measured mean and divided by it, so different speeds compare:
    // a deviation of 0.002 at speed 1.0 reads as 0.2 %.
    const double m = meanOf(speeds, step - window, step);
    double variance = 0.0;
    for (size_t i = step - window; i < step; ++i)
        variance += (speeds[i] - m) * (speeds[i] - m);
    figures.jitterPercent = 100.0 * std::sqrt(variance / static_cast<double>(window)) / std::abs(m);
    return figures;
}
} // namespace Vst3DeckRun
