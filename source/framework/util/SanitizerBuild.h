#pragma once

// Which sanitizer the build runs under. GCC names it with a macro, Clang answers __has_feature.
struct SanitizerBuild
{
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool address = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool address = true;
#else
    static constexpr bool address = false;
#endif
#else
    static constexpr bool address = false;
#endif

#if defined(__SANITIZE_THREAD__)
    static constexpr bool thread = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    static constexpr bool thread = true;
#else
    static constexpr bool thread = false;
#endif
#else
    static constexpr bool thread = false;
#endif

    static constexpr bool any = address || thread;
};
