#pragma once

// Which sanitizer the build runs under. GCC names it with a macro; Clang answers __has_feature, which
// GCC before 14 lacks, so that the preprocessor may not even see the name there.
#if defined(__has_feature)
#define VANTOREL_HAS_FEATURE(feature) __has_feature(feature)
#else
#define VANTOREL_HAS_FEATURE(feature) 0
#endif

struct SanitizerBuild
{
#if defined(__SANITIZE_ADDRESS__) || VANTOREL_HAS_FEATURE(address_sanitizer)
    static constexpr bool address = true;
#else
    static constexpr bool address = false;
#endif

#if defined(__SANITIZE_THREAD__) || VANTOREL_HAS_FEATURE(thread_sanitizer)
    static constexpr bool thread = true;
#else
    static constexpr bool thread = false;
#endif

    static constexpr bool any = address || thread;
};

#undef VANTOREL_HAS_FEATURE
