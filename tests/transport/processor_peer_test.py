"""The processor-peer stand-in itself: request layouts of the script steps, the sparse memory, and one session
of the command-line tool against a client that plays the simulator.

usage: processor_peer_test.py PEER_SCRIPT
"""

import json
import os
import socket
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def main(peer_script):
    sys.path.insert(0, os.path.dirname(os.path.abspath(peer_script)))
    from parvex_peer import script, wire
    from parvex_peer.memory import SparseMemory
    from parvex_peer.peer import JsonLog, Peer

    # Data of each step as the simulator's serving functions read it: little-endian, sync and offset signed
    # 64-bit nanoseconds, the software event 3 x uint32 then kind and sequence bytes.
    table = [
        ({"op": "read", "address": "0xA4000000", "length": 4}, ("READ", 0xA4000000, "", "00000000", 0)),
        ({"op": "write", "address": 16, "data": "0102", "byte_enable": "ff00"}, ("WRITE", 16, "ff00", "0102", 0)),
        ({"op": "sync", "ns": 1000}, ("READ", 0, "", "e803000000000000", 2)),
        ({"op": "sync", "ns": -1}, ("READ", 0, "", "ffffffffffffffff", 2)),
        ({"op": "start_offset", "ns": 5000}, ("READ", 0, "", "8813000000000000", 8)),
        ({"op": "sw_event", "processor": 1, "core": 2, "number": 3, "kind": 5, "sequence": 1},
         ("READ", 0, "", "0100000002000000030000000501", 6)),
        ({"op": "wait_for_connection"}, ("READ", 0, "", "00000000", 3)),
        ({"op": "request", "tag": 4294967295, "data": "aa"}, ("READ", 0, "", "aa", 0xFFFFFFFF)),
    ]
    for step, (command, address, byte_enable, data, tag) in table:
        r = script.build_request(step)
        got = (r.command, r.address, r.byte_enable.hex(), r.data.hex(), r.tag)
        check(got == (command, address, byte_enable, data, tag), f"{step['op']}: {got}")

    # The worked example of the wire layout, encoded by python avro.
    codec = wire.Codec()
    check(codec.encode(wire.Request("READ", 0xA4000000, b"", bytes(4), 7)).hex() ==
          "00000000" "00a40000" "00000008" "00000000" "00000000" "00000000" "07000000",
          "encoded read request")

    memory = SparseMemory()
    memory.write(4094, bytes.fromhex("11223344"))
    check(memory.read(4092, 8).hex() == "0000112233440000", "write across a page boundary")
    memory.write(4094, bytes.fromhex("aabbccdd"), bytes.fromhex("ff00"))
    check(memory.read(4094, 4).hex() == "aa22cc44", "byte enables repeat over the data")
    memory.write(4094, bytes.fromhex("55667788"), bytes.fromhex("0102"))
    check(memory.read(4094, 4).hex() == "55667788", "byte enables that are all set")
    block = bytes(range(256)) * 40
    memory.write(3 * 4096 - 5, block)
    check(memory.read(3 * 4096 - 6, len(block) + 2) == b"\0" + block + b"\0", "write over four pages")

    # A session: the tool listens, this test connects as the simulator, sends a write and a read, answers the
    # tool's sync with a wrong length (the tool's expectation fails), then sees the tool close after the
    # scripted close.
    with tempfile.TemporaryDirectory() as tmp:
        log_path = os.path.join(tmp, "peer.jsonl")
        steps = [
            {"op": "wait", "tag": 0, "count": 2, "timeout": 10},
            {"op": "sync", "ns": 10, "expect": {"status": "OK", "data": "0a00000000000000"}},
            {"op": "close"},
        ]
        tool = subprocess.Popen([sys.executable, peer_script, "--listen", "127.0.0.1:0", "--log", log_path,
                                 "--timeout", "20", "--script-json", json.dumps(steps)],
                                stdout=subprocess.PIPE, text=True)
        line = tool.stdout.readline()
        check(line.startswith("LISTENING "), f"announced port: {line!r}")
        sim = Peer(log=JsonLog(None))
        sim.set_handler(wire.SYNC, lambda req: wire.Response("OK", req.data[:4], req.tag))
        sim.connect("127.0.0.1", int(line.split()[1]))
        answer = sim.bus_write(0x10000000, bytes.fromhex("deadbeef"))
        check(answer.status == "OK" and answer.data.hex() == "deadbeef", "write echoed")
        answer = sim.bus_read(0x10000000, 4)
        check(answer.data.hex() == "deadbeef", "read back from the stand-in's memory")
        check(sim.wait_closed(10), "the tool closed the connection")
        status = tool.wait(20)
        check(status == 1, f"exit status {status} after a failed expectation")
        with open(log_path) as f:
            log = [json.loads(l) for l in f]
        failed = [e for e in log if e.get("event") == "step_failed"]
        check(len(failed) == 1 and "data 0a000000" in failed[0]["error"], f"step failure logged: {failed}")
        kinds = [(e["dir"], e["kind"], e["tag"]) for e in log if "dir" in e]
        check(kinds == [("in", "request", 0), ("out", "response", 0), ("in", "request", 0),
                        ("out", "response", 0), ("out", "request", 2), ("in", "response", 2)], f"log: {kinds}")

    print("processor peer:", "FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
