/*
 * Runs the registered bodies in one SystemC thread and counts those that have returned, so the
 * count is also the index of the one still running.
 */
#include "tests/support/test_bench.h"

#include <gtest/gtest.h>

#include <utility>

namespace test_support {

TestBench::TestBench(const sc_core::sc_module_name& name) : sc_core::sc_module(name) {
    SC_HAS_PROCESS(TestBench);
    SC_THREAD(runner);
}

void TestBench::add_test(const std::string& name, std::function<void()> body) {
    m_tests.emplace_back(name, std::move(body));
}

void TestBench::runner() {
    for (auto& test : m_tests) {
        SCOPED_TRACE("sub-test " + test.first);
        test.second();
        ++m_finished;
    }
    // Without this, sc_start would go on for as long as a clock or other process has events.
    sc_core::sc_stop();
}

void TestBench::run(const sc_core::sc_time& limit) {
    // Zero stands for no limit.
    if (limit == sc_core::SC_ZERO_TIME) {
        sc_core::sc_start();
    } else {
        sc_core::sc_start(limit);
    }
    ASSERT_EQ(m_finished, m_tests.size())
        << "sub-test '" << (m_finished < m_tests.size() ? m_tests[m_finished].first : "")
        << "' did not finish";
}

}  // namespace test_support
