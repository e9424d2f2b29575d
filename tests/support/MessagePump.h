#pragma once

#include <functional>

// Pumps the message loop (timers, change messages, posts) until done() holds; false after timeoutMs. The
// bound is for a busy machine, where another thread's work or a sanitizer build can take many seconds: the
// wait ends as soon as done() holds, so a generous bound costs a passing test nothing.
bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs = 30000);
