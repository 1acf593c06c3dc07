#pragma once

// For tests of a stop that must end: runs a call on a thread of its own and waits for it. A call
// that has not ended by the limit fails the test, and the program ends there, as the threads it
// left waiting cannot be joined.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace fw::test {

// The milliseconds the call took.
template <class Call>
double EndsWithin(std::chrono::seconds limit, const std::string& what, Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    std::packaged_task<void()> task(std::forward<Call>(call));
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not end within " << limit.count() << " s";
        std::fprintf(stderr, "%s did not end within %lld s: the test program stops here\n", what.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
    done.get();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace fw::test
