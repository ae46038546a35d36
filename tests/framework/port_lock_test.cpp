// The module API's port lock against the kernel's own mutex: the same scripts of lock, unlock and waits give
// the same results, at the same times and delta cycles, with either lock.
#define SC_INCLUDE_DYNAMIC_PROCESSES
#include "cpp/port_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <systemc>
#include <vector>

#include "tests/support/test_bench.h"

namespace {

enum step_kind { LOCK, UNLOCK, TRYLOCK, DELTA, WAIT_NS };

struct step {
    step_kind kind;
    int ns;
};

// One process's script; every scenario has three.
using script = std::vector<step>;

struct scenario {
    const char* name;
    script processes[3];
};

// What a step returned, and when it returned (relative to the scenario's start).
struct entry {
    int process;
    int step;
    int result;
    sc_dt::uint64 time;
    sc_dt::uint64 deltas;
    bool operator==(const entry& o) const {
        return process == o.process && step == o.step && result == o.result && time == o.time &&
               deltas == o.deltas;
    }
};

std::string text(const std::vector<entry>& log) {
    std::string out;
    for (const entry& e : log) {
        out += "p" + std::to_string(e.process) + " step " + std::to_string(e.step) + " -> " +
               std::to_string(e.result) + " at " + std::to_string(e.time) + " ps, delta +" +
               std::to_string(e.deltas) + "\n";
    }
    return out;
}

const step kLock{LOCK, 0}, kUnlock{UNLOCK, 0}, kTry{TRYLOCK, 0}, kDelta{DELTA, 0};
step wait_ns(int ns) { return {WAIT_NS, ns}; }

const scenario kScenarios[] = {
    {"a holder keeps the others out until it unlocks",
     {{kLock, wait_ns(10), kUnlock}, {kDelta, kLock, kUnlock}, {wait_ns(5), kLock, wait_ns(3), kUnlock}}},
    {"unlock and relock in one evaluation phase while others start waiting",
     {{kLock, kUnlock, kLock, kDelta, kUnlock}, {kLock, kUnlock}, {kDelta, kLock, kUnlock, kLock, kUnlock}}},
    {"the owner's second lock, a stranger's unlock and a try on a held lock",
     {{kLock, kLock, wait_ns(2), kUnlock, kUnlock},
      {kUnlock, kLock, kUnlock},
      {kTry, wait_ns(4), kTry, kUnlock}}},
    {"two waiters released by one unlock",
     {{kLock, wait_ns(10), kUnlock, kLock, kUnlock},
      {kDelta, kLock, kDelta, kUnlock},
      {kDelta, kLock, kDelta, kUnlock}}},
    {"nobody waits: every lock is free",
     {{kLock, kUnlock, kDelta, kLock, kUnlock}, {wait_ns(1), kLock, kUnlock}, {wait_ns(2), kTry, kUnlock}}},
};

class lock_bench : public test_support::TestBench {
public:
    explicit lock_bench(const sc_core::sc_module_name& name) : TestBench(name) {
        add_test("scripts", &lock_bench::test_scripts);
    }

private:
    template <typename Lock>
    std::vector<entry> run_script(Lock& lock, const scenario& s) {
        std::vector<entry> log;
        const sc_core::sc_time start = sc_core::sc_time_stamp();
        const sc_dt::uint64 first_delta = sc_core::sc_delta_count();
        sc_core::sc_event_and_list all_done;
        for (int p = 0; p < 3; ++p) {
            const script& steps = s.processes[p];
            sc_core::sc_process_handle h = sc_core::sc_spawn([&lock, &log, &steps, p, start, first_delta] {
                for (size_t i = 0; i < steps.size(); ++i) {
                    int result = 0;
                    switch (steps[i].kind) {
                        case LOCK:
                            result = lock.lock();
                            break;
                        case UNLOCK:
                            result = lock.unlock();
                            break;
                        case TRYLOCK:
                            result = lock.trylock();
                            break;
                        case DELTA:
                            sc_core::wait(sc_core::SC_ZERO_TIME);
                            break;
                        case WAIT_NS:
                            sc_core::wait(steps[i].ns, sc_core::SC_NS);
                            break;
                    }
                    log.push_back({p, static_cast<int>(i), result, (sc_core::sc_time_stamp() - start).value(),
                                   sc_core::sc_delta_count() - first_delta});
                }
            });
            all_done &= h.terminated_event();
        }
        wait(all_done);
        return log;
    }

    void test_scripts() {
        for (const scenario& s : kScenarios) {
            const std::vector<entry> reference = run_script(m_kernel_lock, s);
            const std::vector<entry> ours = run_script(m_lock, s);
            EXPECT_EQ(ours, reference) << s.name << "\nkernel mutex:\n"
                                       << text(reference) << "port lock:\n"
                                       << text(ours);
            EXPECT_FALSE(reference.empty()) << s.name;
        }
        // The first scenario as the module API relies on it: the late comer gets the lock when the holder
        // lets go at 10 ns, the third one after that.
        const std::vector<entry> log = run_script(m_lock, kScenarios[0]);
        const sc_dt::uint64 released = sc_core::sc_time(10, sc_core::SC_NS).value();
        for (const entry& e : log) {
            if ((e.process == 1 || e.process == 2) && e.step == 1) {
                EXPECT_EQ(e.time, released) << "lock of p" << e.process;
            }
        }
    }

    sc_core::sc_mutex m_kernel_lock;
    port_lock m_lock;
};

}  // namespace

TEST(PortLock, SchedulesLikeTheKernelMutex) {
    lock_bench bench("bench");
    bench.run();
}
