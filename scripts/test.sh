#!/usr/bin/env bash
# Builds everything and runs the whole test suite; window tests get a virtual display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VANTOREL_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"

# The layer rule of docs/ARCHITECTURE.md and the formatting come first: they take seconds.
python3 "$root/scripts/check-layers.py" "$root"
bash "$root/scripts/check-format.sh" "$root"

# Prints a build's wall time and its CPU time: user and system time of every process it ran, the
# compilers' cost, which unlike the wall time does not depend on how busy a shared machine is.
timed_build() {
    local TIMEFORMAT="$1 build: %0R s wall, %0U s user + %0S s system CPU"
    shift
    time "$@"
}

timed_build "Normal" "$root/scripts/build.sh"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || [ "${CI:-}" = "true" ]; then
    display_number=$((90 + RANDOM % 400))
    while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
        display_number=$((display_number + 1))
    done
    Xvfb ":$display_number" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$display_number"
    sleep 1
fi

cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"

# CI also runs the whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, so that
# overruns and undefined behaviour on hostile input fail the run, and the tests that run more than one
# thread under ThreadSanitizer; set VANTOREL_SANITIZER_PASS=1 to do the same locally.
sanitizer_pass=0
if [ "${CI:-}" = "true" ] || [ "${VANTOREL_SANITIZER_PASS:-0}" = "1" ]; then
    sanitizer_pass=1
fi

# Configures a sanitizer build folder once, then builds only the test binary (and the plug-in bundle it
# hosts) through build.sh, which brings the ccache settings along.
build_sanitized_tests() {
    local dir="$1"
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_BUILD_BENCHMARKS=OFF "$@"
    fi
    VANTOREL_BUILD_DIR="$dir" "$root/scripts/build.sh" --target VantorelTests
}

if [ "$sanitizer_pass" = "1" ]; then
    sanitizer_dir="${VANTOREL_SANITIZER_BUILD_DIR:-$build_dir-sanitize}"
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/cmake/ubsan.supp}"
    timed_build "AddressSanitizer and UndefinedBehaviorSanitizer" build_sanitized_tests "$sanitizer_dir" -DVANTOREL_SANITIZE=ON
    # The filter stability grid is arithmetic over buffers sized by the rate: under the sanitizers its two
    # extreme rates cover every buffer size, and the middle ones, which the normal pass runs, would only
    # repeat them several times slower.
    (cd "$sanitizer_dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 900 \
        -E '^AllTopologies/FilterStability\..*_(48000|96000)_' "$@")
fi

# The tests that run a second thread against the first (audio against message thread, load/save and
# render threads, lock-free exchanges). The one list of what the ThreadSanitizer pass runs: a ctest
# regular expression over "Suite.Test" names.
thread_tests_regex='^('
thread_tests_regex+='EffectsHost\.AppendsAndSwapsWhileTheAudioThreadRuns|PluginReferencer\.SwappingTheEffectWhileTheAudioThreadRunsIsSafe'
thread_tests_regex+='|ChainWithGain\.ABusySlotPassesTheBlockDryWithoutWaiting'
thread_tests_regex+='|PluginEffect\.ARestoreDuringABlockWaitsAndAppliesTheStoredState'
thread_tests_regex+='|InternalPluginSettings\.AskingAgainWhileALoadWaitsForTheMessageThreadDoesNotWait'
thread_tests_regex+='|ModHost\.BlocksNeverWaitForAListEditAndRunOnThePreviousSnapshot'
thread_tests_regex+='|LockFreeQueue\.TwoThreadsDeliverEveryValueInOrderWhileThereIsRoom'
thread_tests_regex+='|SnapshotExchange\..*'
thread_tests_regex+='|HostState\..*|InternalPluginSettings\..*'
thread_tests_regex+='|InternalPluginPipeline\..*|KnownPlugins\.EveryBuiltInSavedInASlotReloadsAsTheSameType'
thread_tests_regex+='|MidiLearnerMatching\.(LearningOnTheAudioThreadIsCommittedOnTheMessageThread|MapsChangingWhileTheAudioThreadMatches)'
thread_tests_regex+='|CurveTest\.(AudioThreadNeverWaitsForAnEditAndKeepsItsLastValue|EvaluationWhileAnEditorDeletesNodesReadsOnlyLiveNodes)'
thread_tests_regex+='|CurveModTest\.ABusyCurveHoldsTheLastValueWithoutWaiting'
thread_tests_regex+='|SeqModTest\.ABusyEditHoldsTheLastValueWithoutWaiting'
thread_tests_regex+='|ModEditorsThreads\..*'
thread_tests_regex+='|SearchPanelThreads\..*'
thread_tests_regex+='|CurveEditorThreads\..*'
thread_tests_regex+='|ConvolutionProcessor\.StaysFreeOfAllocationsAcrossAResponseSwapAndEndsInSilence'
thread_tests_regex+='|LinkThreads\..*'
thread_tests_regex+='|EffectPanelsThreads\..*'
thread_tests_regex+='|FilterPanelsThreads\..*'
thread_tests_regex+='|DistortionPanelsThreads\..*'
thread_tests_regex+='|LumetraEditorThreads\..*'
thread_tests_regex+='|EditorBench/EditorBenchWindows\..*'
thread_tests_regex+='|StftEffectsRealTime\..*'
thread_tests_regex+='|CreativeFilter\.ResponseQueriesWhileALoadReplacesTheDisplayReadALiveInstance'
# The other render-thread tests wait at most 10 s for each grid, and an instrumented render of one grid
# takes 4 to 10 s, so only the stop of a busy render thread runs here.
thread_tests_regex+='|WavetableManager\.DestructorStopsTheRenderThreadQuickly'
thread_tests_regex+='|WaveformComboBox\.(AToneChangeStartsOneRenderAndNoneWhileItRuns|DestroyingTheSelectorWhileItsWorkerRunsDropsTheResult)'
thread_tests_regex+='|PresetsComboBoxTest\.ABusyPresetLockLeavesTheMenuEmptyWithoutWaiting'
thread_tests_regex+='|AudioClipTest\.(LoaderThreadLoadsAndAnnouncesIt|ClearDuringALongLoadReturnsPromptly|BufferNeverChangesUnderAnOpenAudioRead)'
thread_tests_regex+='|CreativeFilter\.SwapsFromTheMessageThreadWhileAudioRuns'
thread_tests_regex+='|CompressorThreads\..*'
thread_tests_regex+='|SwerlinThreads\..*'
thread_tests_regex+='|SwerlinEditorThreads\..*'
thread_tests_regex+='|DynamicsEditorThreads\..*'
thread_tests_regex+='|BalvaneEditorThreads\..*'
thread_tests_regex+='|GraphicEQThreads\..*'
thread_tests_regex+='|ChebyshevWaveShaperThreads\..*'
thread_tests_regex+='|FFTProcessorThreads\..*|MultiReaderSnapshotExchange\..*'
thread_tests_regex+='|FFTGraphViewThreads\..*'
thread_tests_regex+='|ReverbThreads\..*'
thread_tests_regex+='|GlitchThreads\..*|StutterThreads\..*'
thread_tests_regex+='|ChanceGateEditorThreads\..*'
thread_tests_regex+='|FFTHistory\..*|AudioVisualAP\..*'
thread_tests_regex+='|DisplayMessageWindow\.FromAnotherThreadPostsWithoutWaiting'
thread_tests_regex+='|StoreTable\.AThreadFillingTheItemsUnderTheLibraryLockNeverWaitsForTheMessageThread'
thread_tests_regex+='|LibraryThreads\..*|LibraryScan\..*|LibraryPacksWhileLoading\..*'
thread_tests_regex+='|WebClient(Queue|Downloads|DownloadSlots)\..*|WebClientAnswers\.AWaitingCallReturnsItsOwnAnswerWhileOthersArrive|HeldRequests/WebClientShutdown\..*'
thread_tests_regex+='|PackDownloads\..*|WhileWaiting/PackDownloadCancel\..*'
thread_tests_regex+='|MidiControllerProfile\.SwappingProfilesWhileTheAudioThreadProcessesIsSafe'
thread_tests_regex+='|VinylAdaptorThreads\..*'
thread_tests_regex+='|TurntableThreads\..*|PlatterThreads\..*'
thread_tests_regex+='|VinylScreensThreads\..*|MainScreenThreads\..*'
thread_tests_regex+='|GoogleSignIn\..*'
thread_tests_regex+='|SamplerTest\.(PlayFromAnotherThreadWhileRenderingIsSafe|ClearOffTheMessageThreadIsOnlyRequested|LaunchPressesFromTheMessageThreadWhileRenderingAreSafe)'
thread_tests_regex+='|ModesTest\.RefreshingKeepsLongClipsTracksAndTheEnvelopeFollowsTheMode'
thread_tests_regex+='|CueControl\.AChangeOffTheMessageThreadIsMarkedForTheOwner|SamplePlayerRealTime\..*'
thread_tests_regex+='|RecorderTest\.(NoBlockAllocatesWhileRecordingFoldingOrStacking|ScreenPressesDuringARecordingMeetTheAudioThreadSafely)'
thread_tests_regex+='|RecorderTest\.(RecordOnTheAudioThreadBeginsAtTheFirstBlockAfterTheClipIsSized|ClearOnTheAudioThreadIsOnlyRequestedAndDoneAtTheNextMessageTurn)'
thread_tests_regex+='|RecorderTest\.ALoopStoppedASixteenthPastTwoMeasuresFoldsItsOverhangWithFades'
thread_tests_regex+='|AudioPlayerTest\.TheAudioThreadNeverWaitsForTheLock|AudioPlayerRemoteTest\..*|ScannerTest\..*'
thread_tests_regex+='|SamplerScene\.ALoadAskedToExitLeavesAnEmptyClipAndSendsNoChange|SamplerDownloads\..*'
thread_tests_regex+='|PresetQuickLaunchTest\.AChangeFromAnotherThreadRepaintsOnTheMessageThreadAndAGoneButtonIsSafe'
thread_tests_regex+='|BrowserThreads\..*'
thread_tests_regex+=')$'

if [ "$sanitizer_pass" = "1" ]; then
    tsan_dir="${VANTOREL_TSAN_BUILD_DIR:-$build_dir-tsan}"
    timed_build "ThreadSanitizer" build_sanitized_tests "$tsan_dir" -DVANTOREL_SANITIZE_THREAD=ON
    export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=0:second_deadlock_stack=1:history_size=4:suppressions=$root/cmake/tsan.supp}"

    # On kernels with more address randomisation than ThreadSanitizer's memory layout allows, it stops
    # with "unexpected memory mapping"; without randomisation (setarch -R, inherited by every child
    # process ctest starts) it runs.
    tsan_runner=()
    if ! probe="$("$tsan_dir/tests/VantorelTests" --gtest_list_tests 2>&1)"; then
        if grep -q "unexpected memory mapping" <<<"$probe" && setarch "$(uname -m)" -R true 2>/dev/null; then
            echo "ThreadSanitizer needs address randomisation off on this kernel: running under setarch -R"
            tsan_runner=(setarch "$(uname -m)" -R)
        else
            echo "$probe" >&2
            exit 1
        fi
    fi
    (cd "$tsan_dir" && "${tsan_runner[@]}" ctest --output-on-failure --parallel "$(nproc)" --timeout 900 \
        --no-tests=error -R "$thread_tests_regex")
fi
