// Shared bookkeeping of the test doubles: a call log and per-export results.
#pragma once

#include <map>
#include <mutex>
#include <sstream>
#include <string>

class DoubleRecorder {
public:
    // Builds "Name(a,b,...)" before taking the lock: the fold writes the separator before each
    // argument and then sets it to ",", so a call with no arguments logs "Name()".
    template <class... Args> void Record(const char* name, const Args&... args)
    {
        std::ostringstream line;
        line << name << '(';
        [[maybe_unused]] const char* separator = "";
        ((line << separator << Printable(args), separator = ","), ...);
        line << ')';
        std::lock_guard lock(m_mutex);
        m_calls += line.str();
        m_calls += '\n';
    }
    // Gives the fallback until SetResult names the export, so callers pick their own default, for
    // example 1 for Startup.
    int Result(const std::string& name, int fallback = 0)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_results.find(name);
        return it == m_results.end() ? fallback : it->second;
    }
    void SetResult(const std::string& name, int result)
    {
        std::lock_guard lock(m_mutex);
        m_results[name] = result;
    }
    // The returned pointer is m_snapshot's buffer and stays valid until the next Calls on this
    // recorder; Reset leaves the snapshot alone.
    const char* Calls()
    {
        std::lock_guard lock(m_mutex);
        m_snapshot = m_calls;
        return m_snapshot.c_str();
    }
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
        m_results.clear();
    }

private:
    // Strings print as text, other pointers only as "ptr" or "null", so the log never holds
    // addresses.
    template <class T> static std::string Printable(const T& value)
    {
        if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
            return value ? std::string(value) : std::string("null");
        else if constexpr (std::is_pointer_v<T>)
            return value ? std::string("ptr") : std::string("null");
        else {
            std::ostringstream s;
            s << value;
            return s.str();
        }
    }
    std::mutex m_mutex;
    std::string m_calls;
    std::string m_snapshot;
    std::map<std::string, int> m_results;
};
