// Words per second through the module API and the FIFO modules, against a bare TLM FIFO between two threads,
// measured in the same run (the command line: kUsage below).
// The module-API path is the platform's: a module's ModuleWrite into an msa_fifo_read, its storage shared
// with an msa_fifo_write, and a second module's ModuleRead out of it, with both FIFO channels' interrupt
// threads running. It is measured with 1-word and 64-word calls at FIFO latency 0 and 1 (10 ns clocks). The
// bare pair waits the same clock period per word when the latency is 1.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <systemc>
#include <tlm>
#include <vector>

#include "bench/support/bench_support.h"
#include "cpp/abstract_module.h"
#include "cpp/generic_fifo.h"
#include "cpp/msa_fifo_read.h"
#include "cpp/msa_fifo_write.h"
#include "src/hw/src/json/headers/ConfigFileUtils.h"

// The application owns the print hook's log; the benchmark keeps none.
FILE* log_file = nullptr;

namespace {

using bench_support::median;
using bench_support::thread_seconds;

constexpr unsigned kMaxCallWords = 64;
constexpr int kDepth = 64;
const sc_core::sc_time kPeriod(10, sc_core::SC_NS);

// One measurement in progress: which parties run, how many words, and who has finished.
struct run_control {
    unsigned words = 0;
    unsigned call_words = 1;
    int finished = 0;
    unsigned errors = 0;
    sc_core::sc_event done;

    void finish() {
        ++finished;
        done.notify();
    }
};

// A hardware module that writes (or reads) `words` words in calls of `call_words` through its route 0.
class api_party : public abstract_module {
public:
    SC_HAS_PROCESS(api_party);
    api_party(const sc_core::sc_module_name& name, unsigned id, unsigned peer, bool writes,
              run_control& control)
        : abstract_module(name, 10, sc_core::SC_NS, id, 0, false),
          m_peer(peer),
          m_writes(writes),
          m_control(control) {
        SC_THREAD(run);
    }

    sc_core::sc_event start;

private:
    void run() {
        unsigned buffer[kMaxCallWords];
        for (;;) {
            sc_core::wait(start);
            const unsigned n = m_control.call_words;
            unsigned next = 0;
            for (unsigned done = 0; done < m_control.words; done += n) {
                if (m_writes) {
                    for (unsigned k = 0; k < n; ++k) buffer[k] = next++;
                    ModuleWrite(m_peer, OMBRIX_WAIT_FOREVER, buffer, n);
                } else {
                    ModuleRead(m_peer, OMBRIX_WAIT_FOREVER, buffer, n);
                    for (unsigned k = 0; k < n; ++k) m_control.errors += buffer[k] != next++ ? 1 : 0;
                }
            }
            m_control.finish();
        }
    }

    unsigned m_peer;
    bool m_writes;
    run_control& m_control;
};

// The platform's path between two modules: msa_fifo_read and msa_fifo_write on one storage.
struct api_chain {
    api_chain(const std::string& suffix, run_control& control)
        : storage(kDepth),
          fifo_in(("fifo_in" + suffix).c_str(), &storage, 40, false),
          fifo_out(("fifo_out" + suffix).c_str(), &storage, 41, false),
          writer(("writer" + suffix).c_str(), 30, 31, true, control),
          reader(("reader" + suffix).c_str(), 31, 30, false, control) {
        fifo_in.reset_in(reset);
        fifo_out.reset_in(reset);
        writer.module_write_ports[0](fifo_in.fifo_export);
        reader.module_read_ports[0](fifo_out.fifo_export);
    }

    void start() {
        writer.start.notify();
        reader.start.notify();
    }

    sc_core::sc_signal<bool> reset;
    generic_fifo<4u> storage;
    msa_fifo_read fifo_in;
    msa_fifo_write fifo_out;
    api_party writer;
    api_party reader;
};

// Two threads and a TLM FIFO of the same depth, waiting `period` per word when it is not zero.
class bare_chain : public sc_core::sc_module {
public:
    SC_HAS_PROCESS(bare_chain);
    bare_chain(const sc_core::sc_module_name& name, run_control& control)
        : sc_core::sc_module(name), m_fifo(kDepth), m_control(control) {
        SC_THREAD(write_words);
        SC_THREAD(read_words);
    }

    void start(const sc_core::sc_time& period) {
        m_period = period;
        m_start.notify();
    }

private:
    void write_words() {
        for (;;) {
            wait(m_start);
            for (unsigned i = 0; i < m_control.words; ++i) {
                if (m_period != sc_core::SC_ZERO_TIME) wait(m_period);
                m_fifo.put(i);
            }
            m_control.finish();
        }
    }

    void read_words() {
        for (;;) {
            wait(m_start);
            for (unsigned i = 0; i < m_control.words; ++i) {
                if (m_period != sc_core::SC_ZERO_TIME) wait(m_period);
                m_control.errors += m_fifo.get() != i ? 1 : 0;
            }
            m_control.finish();
        }
    }

    tlm::tlm_fifo<unsigned> m_fifo;
    run_control& m_control;
    sc_core::sc_event m_start;
    sc_core::sc_time m_period;
};

struct measurement {
    const char* label;
    int latency;          // 0 or 1
    unsigned call_words;  // 0 for the bare pair
    std::vector<double> ns_per_word;
    std::vector<double> ratios;  // bare time over this one's, per round (module API only)
};

class bench_top : public sc_core::sc_module {
public:
    SC_HAS_PROCESS(bench_top);
    bench_top(const sc_core::sc_module_name& name, unsigned words, int rounds)
        : sc_core::sc_module(name),
          m_words(words),
          m_rounds(rounds),
          m_bare("bare", m_control),
          m_chains{std::make_unique<api_chain>("0", m_control), std::make_unique<api_chain>("1", m_control)} {
        SC_THREAD(run);
    }

    std::vector<measurement> results = {
        {"bare tlm_fifo, latency 0", 0, 0, {}, {}},
        {"module API, 1-word calls, latency 0", 0, 1, {}, {}},
        {"module API, 64-word calls, latency 0", 0, 64, {}, {}},
        {"bare tlm_fifo, latency 1", 1, 0, {}, {}},
        {"module API, 1-word calls, latency 1", 1, 1, {}, {}},
        {"module API, 64-word calls, latency 1", 1, 64, {}, {}},
    };
    unsigned errors() const { return m_control.errors; }

private:
    void run() {
        for (int round = 0; round < m_rounds; ++round) {
            for (measurement& m : results) {
                m_control.words = m_words;
                m_control.call_words = m.call_words == 0 ? 1 : m.call_words;
                m_control.finished = 0;
                const double begin = thread_seconds();
                if (m.call_words == 0) {
                    m_bare.start(m.latency == 0 ? sc_core::SC_ZERO_TIME : kPeriod);
                } else {
                    m_chains[m.latency]->start();
                }
                while (m_control.finished < 2) wait(m_control.done);
                m.ns_per_word.push_back((thread_seconds() - begin) * 1e9 / m_words);
                // Against the bare pair of the same latency, measured just before (first of its three).
                if (m.call_words != 0) {
                    m.ratios.push_back(results[m.latency * 3].ns_per_word.back() / m.ns_per_word.back());
                }
            }
        }
        sc_core::sc_stop();
    }

    unsigned m_words;
    int m_rounds;
    run_control m_control;
    bare_chain m_bare;
    std::unique_ptr<api_chain> m_chains[2];
};

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string route(int destination) {
    return "[{\"destination_id\": " + std::to_string(destination) +
           ", \"port_index\": 0, \"data_width\": 4, \"is_sw\": false}]";
}

// Routing records for the four modules and FIFO records for the four FIFO modules, in `dir`.
void install_configuration(const std::string& dir) {
    const std::string routing_schema = std::string(OMBRIX_SCHEMA_DIR) + "/ModuleRoutingInfo.avsc";
    const std::string fifo_schema = std::string(OMBRIX_SCHEMA_DIR) + "/ModuleSlaveAdapterFIFOInfo.avsc";
    const std::string writer = dir + "/writer.json";
    const std::string reader = dir + "/reader.json";
    const std::string empty =
        "\"register_write_routes\": [], \"register_read_routes\": [], \"device_routes\": []}";
    write_file(writer, "{\"module_read_routes\": [], \"module_write_routes\": " + route(31) + ", " + empty);
    write_file(reader, "{\"module_read_routes\": " + route(30) + ", \"module_write_routes\": [], " + empty);
    for (int latency = 0; latency <= 1; ++latency) {
        const std::string suffix = std::to_string(latency);
        const std::string fifo = dir + "/fifo" + suffix + ".json";
        write_file(
            fifo,
            "{\"trigger_type\": \"LEVEL_TRIGGER\", \"read_clock\": {\"value\": 10.0, \"unit\": \"NS\"}, "
            "\"write_clock\": {\"value\": 10.0, \"unit\": \"NS\"}, \"latency\": " +
                suffix + "}");
        configFileInfo.modules["writer" + suffix] = {writer, routing_schema};
        configFileInfo.modules["reader" + suffix] = {reader, routing_schema};
        configFileInfo.msa_fifos["fifo_in" + suffix] = {fifo, fifo_schema};
        configFileInfo.msa_fifos["fifo_out" + suffix] = {fifo, fifo_schema};
    }
}

const char kUsage[] =
    "usage: fifo_bench [WORDS] [ROUNDS]\n"
    "Words per second through the module API and the FIFO modules (a module's ModuleWrite into an\n"
    "msa_fifo_read, another module's ModuleRead out of an msa_fifo_write on the same storage), against\n"
    "a bare TLM FIFO between two threads, for 1-word and 64-word calls at FIFO latency 0 and 1, and the\n"
    "ratios of the module API's rate to the bare FIFO's (below 1: the module API is slower).\n"
    "  WORDS   words per measurement, a multiple of 64 (default 131072)\n"
    "  ROUNDS  measurements of each case; the median is kept (default 11)\n"
    "  --help  print this and exit\n";

// [WORDS] [ROUNDS] [--help]. False when the program is to end at once with `exit_status` (see read_counts).
bool read_options(int argc, char** argv, unsigned& words, int& rounds, int& exit_status) {
    unsigned long words_given = words;
    unsigned long rounds_given = static_cast<unsigned long>(rounds);
    const std::vector<bench_support::count_option> counts = {
        {words_given,
         [](unsigned long v) { return v <= std::numeric_limits<unsigned>::max() && v % kMaxCallWords == 0; }},
        {rounds_given,
         [](unsigned long v) { return v <= static_cast<unsigned long>(std::numeric_limits<int>::max()); }},
    };
    if (!bench_support::read_counts(argc, argv, kUsage, counts, exit_status)) return false;
    words = static_cast<unsigned>(words_given);
    rounds = static_cast<int>(rounds_given);
    return true;
}

}  // namespace

int sc_main(int argc, char* argv[]) {
    unsigned words = 131072u;
    int rounds = 11;
    int exit_status = 0;
    if (!read_options(argc, argv, words, rounds, exit_status)) return exit_status;
    char dir[] = "/tmp/fifo_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    install_configuration(dir);
    // The FIFO modules' channel and bus adapter share a name, as in the platform.
    sc_core::sc_report_handler::set_actions("object already exists", sc_core::SC_DO_NOTHING);
    // The kernel's note on the benchmark's own sc_stop.
    sc_core::sc_report_handler::set_actions("/OSCI/SystemC", sc_core::SC_INFO, sc_core::SC_DO_NOTHING);

    bench_top top("top", words, rounds);
    sc_core::sc_start();
    std::filesystem::remove_all(dir);
    if (top.errors() != 0) {
        std::fprintf(stderr, "%u words arrived out of order\n", top.errors());
        return 1;
    }

    std::printf("%u words per measurement, medians of %d rounds\n", words, rounds);
    for (const measurement& m : top.results) {
        std::printf("%-40s %9.1f ns per word\n", m.label, median(m.ns_per_word));
    }
    for (const measurement& m : top.results) {
        if (m.call_words == 0) continue;
        std::printf("%u-word calls, latency %d: ratio module-api/bare = %.2f\n", m.call_words, m.latency,
                    median(m.ratios));
    }
    return 0;
}
