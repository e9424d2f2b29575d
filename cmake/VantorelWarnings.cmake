# Warnings for our own code only: JUCE's module sources are compiled in the same target,
# so the flags go on our source files rather than on the target.
set(VANTOREL_WARNING_FLAGS
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
    -Wunused -Wdouble-promotion -Wformat=2 -Wno-unknown-pragmas
    # GCC 12 misreads the iterator chain of juce::ListenerList as a dangling pointer.
    -Wno-dangling-pointer)

function(vantorel_add_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${VANTOREL_WARNING_FLAGS}")
endfunction()
