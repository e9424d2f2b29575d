#include <gtest/gtest.h>

#include "framework/fx/CustomPluginScanner.h"
#include "framework/fx/PluginScannerWorker.h"
#include "support/ScopedStandaloneProgram.h"
#include "support/UniqueTemporaryFolder.h"
#include "support/Vst3Host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

// These tests run the scanner as a stand-alone program would: the worker is this test binary started
// again (its main claims the worker's command line).
namespace
{
// Pumps the message thread until done() or the time-out; the scanner's connection-loss notice can
// arrive through it.
template <typename Done>
bool pumpUntil(Done&& done, int timeoutMs = 15000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// One file scanned on a thread of its own, as the framework's directory scanner does.
class ScanOnThread
{
public:
    ScanOnThread(CustomPluginScanner& scanner, juce::AudioPluginFormat& format, juce::String file)
        : thread([this, &scanner, &format, file] {
              returned = scanner.findPluginTypesFor(format, found, file);
              done = true;
          })
    {}
    ~ScanOnThread() { thread.join(); }

    bool finish()
    {
        return pumpUntil([this] { return done.load(); });
    }

    juce::OwnedArray<juce::PluginDescription> found;
    bool returned = false;
    std::atomic<bool> done { false };

private:
    std::thread thread;
};

// The worker processes this test process started and has not reaped yet.
juce::Array<pid_t> workerProcesses()
{
    juce::Array<pid_t> pids;
    for (const auto& entry :
         juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();
        if (pid <= 0)
            continue;
        const auto stat = entry.getFile().getChildFile("stat").loadFileAsString();
        const auto parent =
            stat.fromLastOccurrenceOf(")", false, false).trim().fromFirstOccurrenceOf(" ", false, false).getIntValue();
        if (parent != getpid())
            continue;
        juce::MemoryBlock commandLine;
        entry.getFile().getChildFile("cmdline").loadFileAsData(commandLine);
        auto* bytes = static_cast<char*>(commandLine.getData()); // the arguments are separated by zero bytes
        std::replace(bytes, bytes + commandLine.getSize(), '\0', ' ');
        if (commandLine.toString().contains("--" + processUID + ":"))
            pids.add(static_cast<pid_t>(pid));
    }
    return pids;
}

// Waits for the worker to end and reaps it.
bool workerEnds(pid_t pid, int timeoutMs = 10000)
{
    return pumpUntil(
        [pid] {
            int status = 0;
            return waitpid(pid, &status, WNOHANG) == pid;
        },
        timeoutMs);
}

// Declared first in a test, so it runs last: no worker outlives the test, even one that failed.
class ReapWorkersAtEnd
{
public:
    ~ReapWorkersAtEnd()
    {
        for (auto pid : workerProcesses())
            if (! workerEnds(pid, 5000))
            {
                kill(pid, SIGKILL);
                workerEnds(pid);
            }
    }
};

// Runs its action when it goes; declared after a scan, it unblocks the worker before the scan is joined.
class AtScopeEnd
{
public:
    explicit AtScopeEnd(std::function<void()> f) : action(std::move(f)) {}
    ~AtScopeEnd() { action(); }

private:
    std::function<void()> action;
};

// A bundle whose binary is a named pipe: loading it blocks the worker until the pipe's other end is
// opened, so the test knows the worker is in the middle of that file.
class BlockingBundle
{
public:
    BlockingBundle()
    {
        utsname machine {};
        uname(&machine);
        binary = folder.getChildFile("Blocking.vst3/Contents")
                     .getChildFile(juce::String(machine.machine) + "-linux")
                     .getChildFile("Blocking.so");
        binary.getParentDirectory().createDirectory();
        created = folder != juce::File() && mkfifo(binary.getFullPathName().toRawUTF8(), 0600) == 0;
    }
    ~BlockingBundle()
    {
        release();
        folder.deleteRecursively();
    }

    juce::String path() const { return folder.getChildFile("Blocking.vst3").getFullPathName(); }
    bool isValid() const noexcept { return created; }

    // True once the worker has opened the binary.
    bool waitUntilOpened()
    {
        return pumpUntil([this] {
            writer = open(binary.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            return writer >= 0;
        });
    }

    // The worker's read then ends, finding no plug-in.
    void release()
    {
        if (writer >= 0)
            close(writer);
        writer = -1;
    }

private:
    juce::File folder = UniqueTemporaryFolder::create("BlockingBundle");
    juce::File binary;
    bool created = false;
    int writer = -1;
};

juce::String ownBundleIdentifier()
{
    juce::String error;
    const auto* d = Vst3Host::description(error);
    return d != nullptr ? d->createIdentifierString() : "(in-process scan failed: " + error + ")";
}
} // namespace

// The scanner of a stand-alone program; whatever worker a test leaves is reaped at its end.
struct CustomPluginScannerWorker : ::testing::Test
{
    const ReapWorkersAtEnd reaper;
    const ScopedStandaloneProgram standalone;
    CustomPluginScanner scanner;
    juce::VST3PluginFormat vst3;
};

TEST_F(CustomPluginScannerWorker, ScansTheOwnBundleInAWorkerProcessAndEndsIt)
{
    ASSERT_FALSE(scanner.scansInProcess());

    {
        ScanOnThread scan(scanner, vst3, Vst3Host::bundle().getFullPathName());
        ASSERT_TRUE(scan.finish());
        EXPECT_TRUE(scan.returned);
        ASSERT_EQ(scan.found.size(), 1);
        EXPECT_EQ(scan.found[0]->name, "Vantorel");
        EXPECT_EQ(scan.found[0]->createIdentifierString(), ownBundleIdentifier());
    }
    EXPECT_TRUE(scanner.hasWorker());
    const auto workers = workerProcesses();
    ASSERT_EQ(workers.size(), 1);

    {
        // The same worker takes the next file; one without a plug-in is dealt with and gives nothing.
        ScanOnThread scan(scanner, vst3, "/nonexistent/Missing.vst3");
        ASSERT_TRUE(scan.finish());
        EXPECT_TRUE(scan.returned);
        EXPECT_TRUE(scan.found.isEmpty());
    }
    EXPECT_EQ(workerProcesses(), workers);

    scanner.scanFinished();
    EXPECT_FALSE(scanner.hasWorker());
    EXPECT_TRUE(workerEnds(workers[0]));
}

TEST_F(CustomPluginScannerWorker, AWorkerThatDiesFailsItsFileAndTheNextFileStartsAFreshOne)
{
    BlockingBundle blocking;
    ASSERT_TRUE(blocking.isValid());

    pid_t killed = 0;
    {
        ScanOnThread scan(scanner, vst3, blocking.path());
        const AtScopeEnd unblock([&] { blocking.release(); });
        ASSERT_TRUE(blocking.waitUntilOpened());
        const auto workers = workerProcesses();
        ASSERT_EQ(workers.size(), 1);
        killed = workers[0];
        ASSERT_EQ(kill(killed, SIGKILL), 0);
        EXPECT_TRUE(workerEnds(killed));
        ASSERT_TRUE(scan.finish());
        EXPECT_FALSE(scan.returned);
        EXPECT_TRUE(scan.found.isEmpty());
    }
    blocking.release();

    {
        ScanOnThread scan(scanner, vst3, Vst3Host::bundle().getFullPathName());
        ASSERT_TRUE(scan.finish());
        EXPECT_TRUE(scan.returned);
        EXPECT_EQ(scan.found.size(), 1);
    }
    const auto fresh = workerProcesses();
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_NE(fresh[0], killed);

    scanner.scanFinished();
    EXPECT_TRUE(workerEnds(fresh[0]));
}

TEST_F(CustomPluginScannerWorker, AStopRequestEndsTheWaitAndTheWorker)
{
    BlockingBundle blocking;
    ASSERT_TRUE(blocking.isValid());

    // The framework's scanner runs each file as a pool job; stopping the job is its stop request.
    struct ScanJob : juce::ThreadPoolJob
    {
        ScanJob(CustomPluginScanner& s, juce::AudioPluginFormat& f, juce::String p)
            : juce::ThreadPoolJob("scan"), scanner(s), format(f), path(std::move(p))
        {}
        JobStatus runJob() override
        {
            returned = scanner.findPluginTypesFor(format, found, path);
            done = true;
            return jobHasFinished;
        }
        CustomPluginScanner& scanner;
        juce::AudioPluginFormat& format;
        juce::String path;
        juce::OwnedArray<juce::PluginDescription> found;
        bool returned = false;
        std::atomic<bool> done { false };
    };

    juce::ThreadPool pool(1);
    ScanJob job(scanner, vst3, blocking.path());
    pool.addJob(&job, false);
    const AtScopeEnd unblock([&] {
        blocking.release();
        pool.removeAllJobs(true, 10000);
    });
    ASSERT_TRUE(blocking.waitUntilOpened());
    const auto workers = workerProcesses();
    ASSERT_EQ(workers.size(), 1);

    pool.removeJob(&job, true, 0);
    ASSERT_TRUE(pumpUntil([&] { return job.done.load(); }));
    EXPECT_TRUE(job.returned); // a stopped scan is not a failed file
    EXPECT_FALSE(scanner.hasWorker());

    // The worker quits once its current file is over.
    blocking.release();
    EXPECT_TRUE(workerEnds(workers[0]));
}
