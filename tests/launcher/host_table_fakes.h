// Fakes of the two tables a port hands the launcher: the mod provider and
// the netplay operations. Every slot starts null (the launcher must cope
// with any missing one); a test switches on the slots it wants, scripts
// their answers by call and by frame, and reads back the calls made.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_netplay_ops.h"

// How a scripted call fails besides its answer.
enum class FakeThrow { none, message, empty_message, integer };

inline void fake_throw(FakeThrow t) {
    switch (t) {
        case FakeThrow::message: throw std::runtime_error("fake provider failure");
        case FakeThrow::empty_message: throw std::runtime_error("");
        case FakeThrow::integer: throw 1;
        case FakeThrow::none: break;
    }
}

// Per-frame script shared by both fakes: next_frame() advances the frame
// number and runs what was scheduled for it.
template <class Self>
struct FakeFrames {
    int frame = 0;
    std::map<int, std::vector<std::function<void(Self&)>>> script;
    void at(int f, std::function<void(Self&)> step) { script[f].push_back(std::move(step)); }
    void next_frame() {
        ++frame;
        auto it = script.find(frame);
        if (it == script.end()) return;
        for (auto& step : it->second) step(static_cast<Self&>(*this));
    }
};

struct FakeModProvider : FakeFrames<FakeModProvider> {
    LauncherModProvider table{};

    // scripted answers
    std::vector<int> prepare_answers{1};  // by call; the last one repeats
    FakeThrow prepare_throws = FakeThrow::none;
    int commit_answer = 1;
    // A held commit waits until release_commit() (or the limit, which only
    // ends a hang) and then records "committed"; commit_started says it began.
    bool commit_held = false;
    std::chrono::milliseconds commit_hold_limit{std::chrono::minutes(1)};
    std::atomic<bool> commit_started{false};
    FakeThrow commit_throws = FakeThrow::none;
    std::string last_error;
    std::string token = "plan-1";
    std::vector<std::string> package_names;  // package i is "pkg<i>" named so
    int failed_packages = 0;

    // what was called (the commit runs on a worker thread, hence the lock)
    mutable std::mutex lock;
    std::condition_variable released_cv;
    bool released = false;
    std::vector<std::string> calls;
    int prepare_calls = 0, commit_calls = 0;

    FakeModProvider() { table.user = this; }

    static FakeModProvider& self(void* u) { return *static_cast<FakeModProvider*>(u); }
    void record(std::string what) {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(std::move(what));
    }
    void release_commit() {
        {
            std::lock_guard<std::mutex> g(lock);
            released = true;
        }
        released_cv.notify_all();
    }
    std::vector<std::string> calls_copy() const {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }

    // Switches on the slots the launcher shell uses (prepare, commit,
    // last_error, plan_token, package and failed-package counts).
    FakeModProvider& with_launch_slots() {
        table.mods_enabled = 1;
        table.prepare = [](void* u, const char* path) {
            FakeModProvider& f = self(u);
            f.record(std::string("prepare:") + (path ? path : "(null)"));
            const int n = f.prepare_calls++;
            fake_throw(f.prepare_throws);
            if (f.prepare_answers.empty()) return 1;
            return f.prepare_answers[size_t(n) < f.prepare_answers.size() ? size_t(n) : f.prepare_answers.size() - 1];
        };
        table.commit = [](void* u, const char* plan) {
            FakeModProvider& f = self(u);
            f.record(std::string("commit:") + (plan ? plan : "(null)"));
            {
                std::lock_guard<std::mutex> g(f.lock);
                ++f.commit_calls;
            }
            fake_throw(f.commit_throws);
            if (f.commit_held) {
                f.commit_started.store(true);
                {
                    std::unique_lock<std::mutex> g(f.lock);
                    f.released_cv.wait_for(g, f.commit_hold_limit, [&] { return f.released; });
                }
                f.record("committed");
            }
            return f.commit_answer;
        };
        table.last_error = [](void* u) { return self(u).last_error.c_str(); };
        // A fresh copy every call: the launcher must compare the text, not
        // the pointer.
        table.plan_token = [](void* u) {
            FakeModProvider& f = self(u);
            static thread_local std::string copies[2];
            static thread_local int flip = 0;
            flip ^= 1;
            copies[flip] = f.token;
            return copies[flip].c_str();
        };
        table.package_count = [](void* u) { return int(self(u).package_names.size()); };
        table.get_package = [](void* u, int i, VarnLauncherCModPackage* out) {
            FakeModProvider& f = self(u);
            if (!out || i < 0 || size_t(i) >= f.package_names.size()) return 0;
            std::snprintf(out->id, sizeof out->id, "pkg%d", i);
            std::snprintf(out->name, sizeof out->name, "%s", f.package_names[size_t(i)].c_str());
            return 1;
        };
        table.failed_package_count = [](void* u) { return self(u).failed_packages; };
        return *this;
    }
};

struct FakeNetplayOps : FakeFrames<FakeNetplayOps> {
    LauncherNetplayOps table{};

    int connected = 0, lobby = 0, host = 0;
    std::string player_name = "Player";
    std::vector<std::string> calls;

    FakeNetplayOps() { table.user = this; }
    static FakeNetplayOps& self(void* u) { return *static_cast<FakeNetplayOps*>(u); }

    // Switches on the connection and lobby-state slots the shell reads.
    FakeNetplayOps& with_lobby_state() {
        table.is_connected = [](void* u) { return self(u).connected; };
        table.in_lobby = [](void* u) { return self(u).lobby; };
        table.is_host = [](void* u) { return self(u).host; };
        table.local_player_name = [](void* u) { return self(u).player_name.c_str(); };
        table.poll = [](void* u) { self(u).calls.push_back("poll"); };
        table.connect = [](void* u) { self(u).calls.push_back("connect"); };
        table.leave_lobby = [](void* u) {
            self(u).calls.push_back("leave_lobby");
            self(u).lobby = 0;
        };
        return *this;
    }
};
