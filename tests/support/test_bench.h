#pragma once

#include <functional>
#include <string>
#include <systemc>
#include <vector>

namespace test_support {

// One simulation that runs named sub-tests one after another in a single SystemC thread, then stops.
// Derive a test module from it, build and bind the component under test in the constructor, register the
// sub-tests with add_test, and start it from one gtest TEST with run():
//
//   struct fifo_bench : test_support::TestBench {
//       explicit fifo_bench(const sc_core::sc_module_name& name = "bench") : TestBench(name) {
//           add_test("empty", &fifo_bench::test_empty);
//       }
//       void test_empty() { EXPECT_EQ(...) << "empty"; }
//   };
//   TEST(Fifo, Storage) { fifo_bench bench; bench.run(); }
//
// Take the name from the caller as above: an sc_module_name made inside the constructor's initialiser list
// dies before the members are built, and the kernel then refuses their ports. Sub-tests may wait; each starts
// where the previous one left simulated time.
class TestBench : public sc_core::sc_module {
public:
    explicit TestBench(const sc_core::sc_module_name& name);

    // Runs the simulation until the last sub-test has returned (sc_stop) or nothing is left to do; a sub-test
    // that never returns is reported as a failure naming it.
    void run(const sc_core::sc_time& limit = sc_core::SC_ZERO_TIME);

protected:
    void add_test(const std::string& name, std::function<void()> body);

    template <typename T>
    void add_test(const std::string& name, void (T::*body)()) {
        T* self = static_cast<T*>(this);
        add_test(name, [self, body] { (self->*body)(); });
    }

private:
    void runner();

    std::vector<std::pair<std::string, std::function<void()>>> m_tests;
    size_t m_finished = 0;
};

}  // namespace test_support
