// A bounded wait for a condition: tests wait for what must happen, never for a time.
#pragma once

#include <chrono>
#include <thread>

namespace qv::test {

// Waits until `predicate` holds, up to `timeout`.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

} // namespace qv::test
