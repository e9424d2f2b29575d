# Two sanitizer builds, each for its own build folder: addresses and undefined behaviour together, or
# threads alone (ThreadSanitizer cannot share a process with AddressSanitizer).
if(VANTOREL_SANITIZE AND VANTOREL_SANITIZE_THREAD)
    message(FATAL_ERROR "VANTOREL_SANITIZE and VANTOREL_SANITIZE_THREAD exclude each other: "
                        "configure a separate build folder for each.")
endif()

if(VANTOREL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(VANTOREL_SANITIZE_THREAD)
    # JUCE's modules are compiled into our targets, so they are instrumented as well; findings in them
    # that are not ours are listed, one by one, in cmake/tsan.supp.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# The sanitizer builds keep line tables only (-g1): their reports still name function, file and line,
# and the full debug information, much of the cost of compiling and linking JUCE, is not needed there.
if(VANTOREL_SANITIZE OR VANTOREL_SANITIZE_THREAD)
    add_compile_options(-g1)
endif()
