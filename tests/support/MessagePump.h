#pragma once

#include <functional>

// Pumps the message loop (timers, change messages, posts) until done() holds; false after timeoutMs.
bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs = 5000);
