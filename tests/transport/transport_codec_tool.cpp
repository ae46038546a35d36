// Codec driver for the python3-avro cross-check.
//   transport_codec_tool decode IN OUT [--wire]  decode the back-to-back messages of IN, print one JSON
//                                                description per line, and write them re-encoded to OUT
//   transport_codec_tool encode IN OUT [--wire]  encode the JSON descriptions of IN (one per line) to OUT
// With --wire the stream handler's codec does the work (IN fed to it in pieces of 7 bytes), else the Avro
// codec of tlm_transport.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <systemc>
#include <vector>

#include "include/parvex/avro_marshaller.h"
#include "include/parvex/tlm_transport.h"
#include "include/parvex/wire_codec.h"

namespace {

// Two lower-case digits per byte, high half first, without separators; no bytes give an empty
// string.
std::string hex_of(const uint8_t* p, size_t n) {
    static const char* const digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Serves both the fixed std::array fields and the variable-length vectors.
template <typename C>
std::string hex_of(const C& c) {
    return hex_of(c.data(), c.size());
}

// The inverse of hex_of. Writing the bound as i + 1 < size() keeps an empty string from
// underflowing and yields an empty vector. Text that is no hex number makes std::stoul throw,
// which ends the run through the handler in sc_main.
std::vector<uint8_t> bytes_of(const std::string& hex) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        v.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return v;
}

template <size_t N>
std::array<uint8_t, N> fixed_of(const std::string& hex) {
    const std::vector<uint8_t> v = bytes_of(hex);
    // A fixed field has no length on the wire, so a wrong size is refused instead of padded or
    // cut. A tag, for example, needs exactly 8 digits.
    if (v.size() != N)
        throw std::runtime_error("fixed field of " + std::to_string(N) + " bytes expected: " + hex);
    std::array<uint8_t, N> a{};
    std::copy(v.begin(), v.end(), a.begin());
    return a;
}

// Fields are printed as their bytes in wire order, not as numbers: tag 7 appears as 07000000.
// from_description reads the same form back.
nlohmann::json describe(const parvex::tlm_transport& t) {
    if (const parvex::tlm_request* r = t.message.request_ptr()) {
        return {{"kind", "request"},
                {"command", r->command == parvex::TLM_COMMAND::WRITE ? "WRITE" : "READ"},
                {"address", hex_of(r->address)},
                {"byte_enable", hex_of(r->byte_enable)},
                {"data", hex_of(r->data)},
                {"reserved", hex_of(r->reserved)},
                {"tag", hex_of(r->tag)}};
    }
    const parvex::tlm_response& r = *t.message.response_ptr();
    return {{"kind", "response"},
            {"status", r.status == parvex::TLM_STATUS::ERROR ? "ERROR" : "OK"},
            {"data", hex_of(r.data)},
            {"reserved", hex_of(r.reserved)},
            {"tag", hex_of(r.tag)}};
}

// at() throws when a key is absent, so an incomplete description ends the run with an error
// instead of encoding default values.
parvex::tlm_transport from_description(const nlohmann::json& j) {
    parvex::tlm_transport t;
    if (j.at("kind") == "request") {
        parvex::tlm_request r{};
        r.command = j.at("command") == "WRITE" ? parvex::TLM_COMMAND::WRITE : parvex::TLM_COMMAND::READ;
        r.address = fixed_of<8>(j.at("address"));
        r.byte_enable = bytes_of(j.at("byte_enable"));
        r.data = bytes_of(j.at("data"));
        r.reserved = fixed_of<8>(j.at("reserved"));
        r.tag = fixed_of<4>(j.at("tag"));
        t.message.set_tlm_request(r);
    } else {
        parvex::tlm_response r{};
        r.status = j.at("status") == "ERROR" ? parvex::TLM_STATUS::ERROR : parvex::TLM_STATUS::OK;
        r.data = bytes_of(j.at("data"));
        r.reserved = fixed_of<8>(j.at("reserved"));
        r.tag = fixed_of<4>(j.at("tag"));
        t.message.set_tlm_response(r);
    }
    return t;
}

void write_wire(const parvex::tlm_transport& t, std::ostream& out) {
    std::vector<uint8_t> bytes;
    if (const parvex::tlm_request* r = t.message.request_ptr()) {
        parvex::encode_message(*r, bytes);
    } else {
        parvex::encode_message(*t.message.response_ptr(), bytes);
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Loads the whole input first, then walks through it with p. Each finished message is printed and
// written before the next one is begun.
void wire_decode(std::istream& in, std::ostream& out) {
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* const end = p + bytes.size();
    parvex::wire_decoder decoder;
    while (p < end) {
        // p moves only by what feed took, so bytes after the end of a message are offered again as
        // the start of the next. A 19-byte message goes in as 7, 7 and 5, and the 2 bytes left of
        // the third piece open the following message.
        p += decoder.feed(p, std::min(end, p + 7));
        if (!decoder.complete()) continue;
        parvex::tlm_transport t;
        if (decoder.message_kind() == parvex::wire_decoder::kind::request) {
            t.message.set_tlm_request(decoder.request());
        } else {
            t.message.set_tlm_response(decoder.response());
        }
        // The message is stored in t before the decoder moves on, and only t is used afterwards.
        decoder.next();
        std::cout << describe(t).dump() << "\n";
        write_wire(t, out);
    }
    // Input that ends inside a message raises no error in feed, so it has to be detected here.
    // Messages before it have already been printed and written.
    if (decoder.in_message()) throw std::runtime_error("the input ends in the middle of a message");
}

void wire_encode(std::istream& in, std::ostream& out) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) write_wire(from_description(nlohmann::json::parse(line)), out);
    }
}

}  // namespace

// libsystemc (linked for the payload type of the transport library) owns main().
int sc_main(int argc, char** argv) {
    // The option counts only as the fourth argument. Anything else in that place leaves wire false
    // and leads to the usage text.
    const bool wire = argc == 5 && std::string(argv[4]) == "--wire";
    if (argc != 4 && !wire) {
        std::cerr << "usage: transport_codec_tool decode|encode IN OUT [--wire]\n";
        return 2;
    }
    const std::string mode = argv[1];
    // Both files are opened in binary mode because messages may contain any byte, including ones
    // that text mode translates on some platforms.
    std::ifstream in(argv[2], std::ios::binary);
    std::ofstream out(argv[3], std::ios::binary);
    if (!in || !out) {
        std::cerr << "cannot open the files\n";
        return 2;
    }
    parvex::avro_marshaller<parvex::tlm_transport> m;
    try {
        // An unknown mode given with --wire fails this test and falls through to the last branch,
        // so it is reported in the same way as without the option.
        if (wire && (mode == "decode" || mode == "encode")) {
            mode == "decode" ? wire_decode(in, out) : wire_encode(in, out);
        } else if (mode == "decode") {
            // peek() looks for the end of the file without consuming a byte. The loop thus ends
            // quietly between messages, while an end inside one makes unmarshal throw.
            while (in.peek() != std::char_traits<char>::eof()) {
                parvex::tlm_transport t;
                m.unmarshal(t, in);
                std::cout << describe(t).dump() << "\n";
                m.marshal(t, out);
            }
        } else if (mode == "encode") {
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty()) m.marshal(from_description(nlohmann::json::parse(line)), out);
            }
        } else {
            std::cerr << "unknown mode " << mode << "\n";
            return 2;
        }
    } catch (const std::exception& e) {
        // Codec errors, bad JSON and bad hex all arrive here and give exit code 1; wrong usage, an
        // unknown mode and files that cannot be opened give 2.
        std::cerr << "transport_codec_tool: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
