// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace quarvel {

// Ends the test program with a failure when it is still inside the watched scope after
// `seconds`: a step that would never end fails the run instead of hanging it.
class Watchdog final
{
public:
    Watchdog(std::string what, int seconds)
        : m_thread([this, what = std::move(what), seconds] {
              std::unique_lock lock(m_mutex);
              if (m_ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; }))
                  return;
              std::fprintf(stderr, "FAILED: %s did not end within %d s\n", what.c_str(), seconds);
              std::fflush(stderr);
              std::_Exit(EXIT_FAILURE);
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread; // last: it starts once the rest is there
};

} // namespace quarvel
