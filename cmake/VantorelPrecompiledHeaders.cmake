# Precompiled JUCE headers for our own sources, tests and benchmarks (one per target, since each target's
# definitions differ). JUCE's module sources set their own configuration before including the modules,
# so they are compiled without it. With ccache, build.sh sets the sloppiness that lets ccache cache
# compiles that use a precompiled header.
option(VANTOREL_PRECOMPILED_HEADERS "Precompile the JUCE headers for our own sources" ON)

set(VANTOREL_PRECOMPILED_JUCE "${CMAKE_CURRENT_LIST_DIR}/VantorelPrecompiledJuce.h")

# vantorel_precompile_juce(target [extra headers...])
function(vantorel_precompile_juce target)
    if(NOT VANTOREL_PRECOMPILED_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE "${VANTOREL_PRECOMPILED_JUCE}" ${ARGN})

    # JUCE's module units come into the target through the modules' interface sources.
    file(GLOB juce_units "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.mm")
    set_source_files_properties(${juce_units} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
