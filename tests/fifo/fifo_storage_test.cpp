// Word storage generic_fifo<4u> and the per-side interrupt state ReadInterface / WriteInterface.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <systemc>

#include "cpp/ReadInterface.h"
#include "cpp/WriteInterface.h"
#include "cpp/generic_fifo.h"
#include "tests/support/test_bench.h"

using sc_core::SC_NS;
using sc_core::sc_time;

namespace {

// One storage and one pair of sides serve all the tests, so state carries over. test_side_state
// needs the initial thresholds and must run before any test that sets one. The storage tests
// expect to start with an empty storage and leave it empty. Two extra processes record the delta
// cycles at which a written word is announced and a blocked put returns.
struct storage_bench : test_support::TestBench {
    sc_core::sc_out<bool> irq{"irq"};
    sc_core::sc_signal<bool> irq_signal{"irq_signal"};
    std::unique_ptr<generic_fifo<4u>> fifo;
    std::unique_ptr<ReadInterface> read_side;
    std::unique_ptr<WriteInterface> write_side;
    uint64_t data_written_delta = 0;
    uint64_t put_done_delta = 0;
    bool blocked_put_done = false;
    sc_core::sc_event start_blocked_put;

    explicit storage_bench(const sc_core::sc_module_name& name = "bench") : TestBench(name) {
        SC_HAS_PROCESS(storage_bench);
        irq.bind(irq_signal);
        // The depth of 64 is the number that the threshold table and the full-storage test count
        // with. The storage must exist before the sensitivity below asks it for its event.
        fifo = std::make_unique<generic_fifo<4u>>(64);
        // The two sides get different periods and trigger types, so a mix-up between them would
        // show in test_side_state.
        read_side = std::make_unique<ReadInterface>(sc_time(10, SC_NS), FIFODefinitions::LEVEL_TRIGGER, &irq);
        write_side =
            std::make_unique<WriteInterface>(sc_time(20, SC_NS), FIFODefinitions::EDGE_TRIGGER, &irq);
        SC_METHOD(on_data_written);
        sensitive << fifo->ok_to_get();
        // Applies to the process declared last, so it has to stand before the SC_THREAD. Without
        // it the method would also run once at the start, with no word written.
        dont_initialize();
        SC_THREAD(blocked_putter);
        add_test("side_state", &storage_bench::test_side_state);
        add_test("thresholds", &storage_bench::test_thresholds);
        add_test("change_event", &storage_bench::test_change_event);
        add_test("storage_timing", &storage_bench::test_storage_timing);
        add_test("full_storage", &storage_bench::test_full_storage);
        add_test("debug_access", &storage_bench::test_debug_access);
    }

    void on_data_written() { data_written_delta = sc_core::sc_delta_count(); }

    // Runs once: it sleeps until test_full_storage notifies the event, then blocks inside put for
    // as long as the storage has no room. The delta is taken right after put returns, so it tells
    // when the writer was let go.
    void blocked_putter() {
        wait(start_blocked_put);
        const uint32_t word = 0xB10CB10Cu;
        fifo->put(&word);
        put_done_delta = sc_core::sc_delta_count();
        blocked_put_done = true;
    }

    // Discards all readable words. The closing wait passes the update phase, after which the freed
    // room counts for writers again; it also means that this may be called only from a thread.
    void drain() {
        unsigned char word[4];
        while (fifo->nb_get(word)) {
        }
        wait(sc_core::SC_ZERO_TIME);
    }

    void test_side_state() {
        EXPECT_EQ(read_side->get_threshold(), 0xFFFFFFFFu);
        EXPECT_FALSE(read_side->get_interruption_enable());
        EXPECT_EQ(read_side->get_interface_type(), FIFODefinitions::READ_INTERFACE);
        EXPECT_EQ(write_side->get_interface_type(), FIFODefinitions::WRITE_INTERFACE);
        EXPECT_EQ(read_side->get_trigger_type(), FIFODefinitions::LEVEL_TRIGGER);
        EXPECT_EQ(write_side->get_trigger_type(), FIFODefinitions::EDGE_TRIGGER);
        EXPECT_EQ(write_side->get_period(), sc_time(20, SC_NS));
        EXPECT_EQ(read_side->get_irq(), &irq);
    }

    // The read side is met when used >= threshold, the write side when the free room, depth -
    // used, is >= threshold. With threshold 4 and 61 words used, the read side has 61 >= 4 and is
    // met, while the write side has 64 - 61 = 3 and is not; at 60 used the room is 4 and both are
    // met. The fill level is passed in, so no words need to be stored.
    void test_thresholds() {
        struct Case {
            const char* name;
            unsigned int threshold;
            unsigned int used;
            bool read_met;
            bool write_met;
        };
        const Case cases[] = {
            // The initial threshold is never met on either side.
            {"initial, empty", 0xFFFFFFFFu, 0, false, false},
            {"initial, full", 0xFFFFFFFFu, 64, false, false},
            {"zero, empty", 0, 0, true, true},
            {"zero, full", 0, 64, true, true},
            {"4 with 3 used", 4, 3, false, true},
            {"4 with 4 used", 4, 4, true, true},
            {"4 with 61 used", 4, 61, true, false},
            {"4 with 60 used", 4, 60, true, true},
            // A write-side threshold of the depth is met only when empty.
            {"64 with 0 used", 64, 0, false, true},
            {"64 with 1 used", 64, 1, false, false},
            {"64 with 64 used", 64, 64, true, false},
            // Thresholds beyond the depth are never met.
            {"65 with 0 used", 65, 0, false, false},
            {"65 with 64 used", 65, 64, false, false},
        };
        for (const Case& c : cases) {
            read_side->set_threshold(c.threshold);
            write_side->set_threshold(c.threshold);
            EXPECT_EQ(read_side->is_threshold_met(c.used, 64), c.read_met) << c.name;
            EXPECT_EQ(write_side->is_threshold_met(c.used, 64), c.write_met) << c.name;
        }
    }

    void test_change_event() {
        struct Case {
            const char* name;
            std::function<void()> change;
            bool notified;
        };
        read_side->set_threshold(8);
        read_side->set_interruption_enable(false);
        // Lets any notification caused by this setup pass. Otherwise the first row, which expects
        // none, could wake on it.
        wait(1, SC_NS);
        // The rows build on each other: each "same" row repeats the current value and each "new"
        // row changes it, which leaves threshold 9 and the enable set for the checks at the end.
        const Case cases[] = {
            {"same threshold", [&] { read_side->set_threshold(8); }, false},
            {"new threshold", [&] { read_side->set_threshold(9); }, true},
            {"same enable", [&] { read_side->set_interruption_enable(false); }, false},
            {"new enable", [&] { read_side->set_interruption_enable(true); }, true},
        };
        for (const Case& c : cases) {
            const sc_time start = sc_core::sc_time_stamp();
            const uint64_t delta = sc_core::sc_delta_count();
            c.change();
            // Returns at the event or after 1 ns, whichever comes first, and the time stamp then
            // tells which it was. The wait begins after the change, so an immediate notification
            // would be missed; a zero-delay one arrives in the next delta at the same time.
            wait(sc_time(1, SC_NS), read_side->get_threshold_change_event());
            if (c.notified) {
                EXPECT_EQ(sc_core::sc_time_stamp(), start) << c.name;
                EXPECT_EQ(sc_core::sc_delta_count(), delta + 1) << c.name << ": zero-delay notification";
            } else {
                EXPECT_EQ(sc_core::sc_time_stamp(), start + sc_time(1, SC_NS))
                    << c.name << ": no notification";
            }
        }
        EXPECT_EQ(read_side->get_threshold(), 9u);
        EXPECT_TRUE(read_side->get_interruption_enable());
    }

    void test_storage_timing() {
        EXPECT_EQ(fifo->get_width(), 4u);
        EXPECT_EQ(fifo->size(), 64);
        unsigned char untouched[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_FALSE(fifo->nb_get(untouched));
        EXPECT_EQ(untouched[0], 0xEE) << "a failed nb_get leaves the word alone";

        const unsigned char bytes[4] = {0x01, 0x02, 0x03, 0x04};
        const uint64_t delta = sc_core::sc_delta_count();
        EXPECT_TRUE(fifo->nb_put(bytes));
        // Written in this delta: not readable before the update phase.
        EXPECT_FALSE(fifo->nb_can_get());
        EXPECT_EQ(fifo->used(), 0);
        wait(sc_core::SC_ZERO_TIME);
        EXPECT_TRUE(fifo->nb_can_get());
        EXPECT_EQ(fifo->used(), 1);
        EXPECT_EQ(data_written_delta, delta + 1) << "ok_to_get fires one delta after the write";

        unsigned char out[4] = {};
        fifo->get(out);
        EXPECT_EQ(std::memcmp(out, bytes, 4), 0) << "bytes travel unchanged";
        EXPECT_EQ(fifo->used(), 0) << "a read counts at once";
        // Lets the room freed by the read count for writers again; test_full_storage needs all 64
        // places.
        wait(sc_core::SC_ZERO_TIME);
    }

    void test_full_storage() {
        // Each word holds its own index, so the oldest one, read back below, must be 0.
        for (uint32_t i = 0; i < 64; ++i) EXPECT_TRUE(fifo->nb_put(&i)) << i;
        uint32_t extra = 64;
        // Still in the delta of the puts: they take up room for writers at once, although used()
        // counts them only after the update phase.
        EXPECT_FALSE(fifo->nb_can_put());
        EXPECT_FALSE(fifo->nb_put(&extra)) << "depth 64";
        wait(sc_core::SC_ZERO_TIME);
        EXPECT_EQ(fifo->used(), 64);

        start_blocked_put.notify(sc_core::SC_ZERO_TIME);
        // The putter wakes one delta after the notification; the nanosecond gives it ample time to
        // reach put and block there.
        wait(1, SC_NS);
        EXPECT_FALSE(blocked_put_done) << "put blocks on a full storage";
        uint32_t word = 0;
        fifo->get(&word);
        EXPECT_EQ(word, 0u);
        // No wait lies between the get and this line, so this is the delta of the read itself.
        const uint64_t read_delta = sc_core::sc_delta_count();
        EXPECT_FALSE(fifo->nb_can_put()) << "the freed room counts for writers only after the update phase";
        // After the first wait the putter and this thread are both due in the same delta, in no
        // guaranteed order. The second wait makes sure that the put has finished and that its word
        // is readable, so drain removes it along with the 63 older ones.
        wait(sc_core::SC_ZERO_TIME);
        wait(sc_core::SC_ZERO_TIME);
        EXPECT_TRUE(blocked_put_done);
        EXPECT_EQ(put_done_delta, read_delta + 1);
        drain();
    }

    void test_debug_access() {
        {
            // An empty storage has no newest word, whichever slot its read position has reached.
            unsigned int word = 0xDEADu;
            EXPECT_FALSE(fifo->nb_peek(word, -1)) << "empty";
            EXPECT_FALSE(fifo->nb_peek(word, 0)) << "empty";
            // Passing one word through moves the read position on. A peek that ignored the fill
            // level might then return this old word, which the unchanged 0xDEAD rules out.
            const uint32_t stale = 0x5A5Au;
            fifo->nb_put(&stale);
            wait(sc_core::SC_ZERO_TIME);
            drain();
            EXPECT_FALSE(fifo->nb_peek(word, -1)) << "empty after a read";
            EXPECT_EQ(word, 0xDEADu) << "a failed peek leaves the word alone";
        }
        for (uint32_t w : {0x10u, 0x20u, 0x30u}) fifo->nb_put(&w);
        wait(sc_core::SC_ZERO_TIME);
        struct Case {
            int n;
            bool found;
            unsigned int word;
        };
        // Index 0 is the oldest word and -1 stands for the newest, here the same as index 2. With
        // three words stored, 3 is the first index past the end, and negative values other than -1
        // do not count back: -2 is refused.
        const Case cases[] = {
            {0, true, 0x10}, {2, true, 0x30}, {-1, true, 0x30}, {3, false, 0}, {-2, false, 0}};
        for (const Case& c : cases) {
            unsigned int word = 0xDEADu;
            EXPECT_EQ(fifo->nb_peek(word, c.n), c.found) << c.n;
            EXPECT_EQ(word, c.found ? c.word : 0xDEADu) << c.n;
        }
        // The TLM FIFO's poke: accepted for 0 <= n < used(), stored at its own index past the readable words.
        EXPECT_TRUE(fifo->nb_poke(0x99u, 1));
        EXPECT_FALSE(fifo->nb_poke(0x99u, 3));
        EXPECT_FALSE(fifo->nb_poke(0x99u, -1));
        unsigned int word = 0;
        EXPECT_TRUE(fifo->nb_peek(word, 1));
        EXPECT_EQ(word, 0x20u);
        EXPECT_EQ(fifo->used(), 3) << "peek and poke do not consume";
        drain();
    }
};

}  // namespace

// SystemC accepts no new modules once simulation has started, so all these tests run inside a
// single bench.
TEST(FifoStorage, StorageAndSideState) {
    storage_bench bench;
    bench.run();
}
