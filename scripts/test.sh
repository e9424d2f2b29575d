#!/usr/bin/env bash
# Builds everything and runs the whole test suite; window tests get a virtual display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VANTOREL_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
source "$root/scripts/ccache-env.sh"

# The layer rule of docs/ARCHITECTURE.md and the formatting come first: they take seconds.
python3 "$root/scripts/check-layers.py" "$root"
bash "$root/scripts/check-format.sh" "$root"

# Prints a build's wall time and its CPU time: user and system time of every process it ran, the
# compilers' cost, which unlike the wall time does not depend on how busy a shared machine is.
# Each build also logs what ccache did with each compile, for the hit rate told at the end.
timed_build() {
    local TIMEFORMAT="$1 build: %0R s wall, %0U s user + %0S s system CPU"
    export CCACHE_STATSLOG="$run_dir/ccache-$2.log"
    shift 2
    time "$@"
    unset CCACHE_STATSLOG
}

# This run's own folder: the virtual display's log, the skips each test process reports, ccache's logs.
run_dir="$(mktemp -d "${TMPDIR:-/tmp}/vantorel-test-run.XXXXXX")"
xvfb_pid=""
passes=()
declare -A pass_seconds=()

# Runs one pass of the suite in a build folder: every test process there adds its skips to the pass's log.
run_pass() {
    local pass="$1" dir="$2" start=$SECONDS status=0
    shift 2
    passes+=("$pass")
    (cd "$dir" && VANTOREL_SKIP_LOG="$run_dir/skips-$pass.txt" "$@") || status=$?
    pass_seconds[$pass]=$((SECONDS - start))
    return "$status"
}

# "Normal build: 1120 of 1155 compiles from the cache (97 %)", from the log ccache kept for that build.
report_cache_hits() {
    local log label
    for log in "$run_dir"/ccache-*.log; do
        [ -f "$log" ] || continue
        label="$(basename "$log" .log)"
        awk -v label="${label#ccache-}" '
            /^direct_cache_hit$|^preprocessed_cache_hit$/ { hits++ }
            /^cache_miss$/ { misses++ }
            END {
                total = hits + misses
                if (total == 0) printf "ccache, %s build: nothing compiled\n", label
                else printf "ccache, %s build: %d of %d compiles from the cache (%.0f %%)\n", label, hits, total, 100 * hits / total
            }' "$log"
    done
}

# Each pass's wall time and one line for each test that skipped in it, so a reader sees what was not checked:
#   normal pass: 372 s wall, 1 test skipped
#     skipped: PartnerLogin.TheFirstFreePortFrom8080IsTakenOnTheLoopbackInterface: 8080 and 8081 are not ...
report_skips() {
    local pass log count
    for pass in "${passes[@]}"; do
        log="$run_dir/skips-$pass.txt"
        count=0
        [ -f "$log" ] && count="$(sort -u "$log" | wc -l)"
        echo "$pass pass: ${pass_seconds[$pass]:-?} s wall, $count test$([ "$count" = 1 ] || echo s) skipped"
        [ "$count" -gt 0 ] && sort -u "$log" | sed 's/^/  skipped: /'
    done
    return 0
}

finish() {
    local status=$?
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    report_skips
    report_cache_hits
    rm -rf "$run_dir"
    return "$status"
}
trap finish EXIT
trap "exit 130" INT TERM

timed_build "Normal" normal "$root/scripts/build.sh"

display_answers() { xdpyinfo -display "$1" >/dev/null 2>&1; }

# Starts Xvfb on a free display and waits, up to 30 s, until it answers. Two runs can pick the same free
# number at once; the one that loses sees its server end at once and takes another.
start_virtual_display() {
    local attempt number deadline
    for attempt in 1 2 3 4 5; do
        number=$((90 + RANDOM % 400))
        while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
            number=$((number + 1))
        done
        Xvfb ":$number" -screen 0 1600x1000x24 -nolisten tcp >"$run_dir/xvfb.log" 2>&1 &
        xvfb_pid=$!
        deadline=$((SECONDS + 30))
        while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$xvfb_pid" 2>/dev/null; do
            if display_answers ":$number"; then
                export DISPLAY=":$number"
                return 0
            fi
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    done
    echo "test.sh: no virtual display answered after $attempt attempts; the last Xvfb said:" >&2
    cat "$run_dir/xvfb.log" >&2
    exit 1
}

if [ -z "${DISPLAY:-}" ] || [ "${CI:-}" = "true" ]; then
    start_virtual_display
elif ! display_answers "$DISPLAY"; then
    echo "test.sh: the display $DISPLAY does not answer; unset DISPLAY to have a virtual one started" >&2
    exit 1
fi

# Under CI a window test that skips for want of a display or of the X server's focus fails instead: the
# display is there, so such a skip means nothing was checked. Every skip is listed at the end.
require_display=()
[ "${CI:-}" = "true" ] && require_display=(env VANTOREL_REQUIRE_DISPLAY=1)

run_pass normal "$build_dir" "${require_display[@]}" ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"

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
    timed_build "AddressSanitizer and UndefinedBehaviorSanitizer" sanitize \
        build_sanitized_tests "$sanitizer_dir" -DVANTOREL_SANITIZE=ON
    # The filter stability grid is arithmetic over buffers sized by the rate: under the sanitizers its two
    # extreme rates cover every buffer size, and the middle ones, which the normal pass runs, would only
    # repeat them several times slower.
    run_pass sanitize "$sanitizer_dir" env VANTOREL_REQUIRE_DISPLAY=1 \
        ctest --output-on-failure --parallel "$(nproc)" --timeout 900 \
        -E '^AllTopologies/FilterStability\..*_(48000|96000)_' "$@"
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
thread_tests_regex+='|VantorelSettingsJob\..*'
thread_tests_regex+='|HostedVantorelProcessor\..*'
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
thread_tests_regex+='|EffectsHostOperations\.RemovingAnEffectEmptiesItsSlotsAndKeepsThemFromAnyThread'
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
thread_tests_regex+='|GlitchThreads\..*|StutterThreads\..*|DelayThreads\..*'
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
thread_tests_regex+='|GoogleSignIn\..*|SignInRequestThreads\..*'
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
    timed_build "ThreadSanitizer" tsan build_sanitized_tests "$tsan_dir" -DVANTOREL_SANITIZE_THREAD=ON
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
    run_pass tsan "$tsan_dir" env VANTOREL_REQUIRE_DISPLAY=1 \
        "${tsan_runner[@]}" ctest --output-on-failure --parallel "$(nproc)" --timeout 900 \
        --no-tests=error -R "$thread_tests_regex"
fi
