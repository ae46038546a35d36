#!/usr/bin/python3
"""Processor-peer stand-in: the processor side of the simulator's transport, for tests and manual runs.

Run with Debian's /usr/bin/python3 (python3-avro: its error types, and the codec that --schema selects). Exit
status: 0 when every script step passed and the link ended cleanly, 1 when a step failed or a protocol error was
seen, 2 on bad usage, 3 when --timeout ran out.
"""

import argparse
import json
import os
import sys
import threading
import time

# The stand-ins' own modules leave no bytecode caches beside them, in the sources or an installed tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from parvex_peer import script, wire  # noqa: E402
from parvex_peer.peer import Faults, JsonLog, Peer, host_port  # noqa: E402


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    mode = p.add_mutually_exclusive_group(required=True)
    mode.add_argument("--listen", type=host_port, metavar="HOST:PORT",
                      help="wait for the simulator (port 0: any free port, printed as 'LISTENING <port>')")
    mode.add_argument("--listen-fd", type=int, metavar="FD", help="accept on an inherited listening socket")
    mode.add_argument("--connect", type=host_port, metavar="HOST:PORT", help="connect to a listening simulator")
    p.add_argument("--connect-timeout", type=float, default=10.0,
                   help="seconds to keep retrying a connect (default 10)")
    p.add_argument("--accept-timeout", type=float, default=30.0,
                   help="seconds to wait for the simulator (default 30)")
    p.add_argument("--schema", default=None,
                   help="encode and decode through python3-avro with this schema file (default: the link's fixed "
                        "records, without python3-avro)")
    p.add_argument("--script", help="request list (JSON array or one step per line)")
    p.add_argument("--script-json", help="request list given inline")
    p.add_argument("--log", help="JSON-lines log of every message (default: none; '-' for standard error)")
    p.add_argument("--then", choices=("serve", "close"), default="serve",
                   help="after the script: keep answering until the simulator closes, or close at once")
    p.add_argument("--timeout", type=float, default=60.0,
                   help="bound on the whole run in seconds (default 60)")
    p.add_argument("--faults", default="{}", help="initial fault knobs as a JSON object (see peer.Faults)")
    p.add_argument("--answer-error", action="store_true", help="answer every simulator request with ERROR")
    p.add_argument("--length-delta", type=int, default=0, help="bytes added to (removed from) each answer")
    p.add_argument("--wrong-tag", type=lambda s: int(s, 0), default=None, help="answer with this tag")
    p.add_argument("--delay", type=float, default=0.0, help="seconds before each answer")
    p.add_argument("--never-answer", action="store_true", help="leave the simulator's requests unanswered")
    p.add_argument("--close-after", type=int, default=0, help="close after that many incoming messages")
    p.add_argument("--fault-tags", default=None, help="comma-separated tags the answer faults apply to")
    return p.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    log_stream = None
    if args.log == "-":
        log_stream = sys.stderr
    elif args.log:
        log_stream = open(args.log, "w", encoding="utf-8")
    log = JsonLog(log_stream)

    faults = Faults(answer_error=args.answer_error, length_delta=args.length_delta, wrong_tag=args.wrong_tag,
                    delay=args.delay, never_answer=args.never_answer, close_after=args.close_after)
    if args.fault_tags:
        faults.tags = {int(t, 0) for t in args.fault_tags.split(",")}
    try:
        knobs = json.loads(args.faults)
        if "tags" in knobs and knobs["tags"] is not None:
            knobs["tags"] = set(knobs["tags"])
        faults.update(knobs)
        steps = script.load(args.script) if args.script else script.parse(args.script_json or "")
    except (ValueError, OSError) as error:
        sys.stderr.write(f"processor_peer: {error}\n")
        return 2

    peer = Peer(wire.Codec(wire.load_schema(args.schema)) if args.schema else wire.FastCodec(), log, faults)
    finished = threading.Event()
    outcome = {"status": 3}

    def run():
        try:
            if args.connect:
                peer.connect(*args.connect, timeout=args.connect_timeout)
            else:
                if args.listen_fd is not None:
                    peer.adopt_listener(args.listen_fd)
                else:
                    port = peer.listen(*args.listen)
                    sys.stdout.write(f"LISTENING {port}\n")
                    sys.stdout.flush()
                peer.accept(timeout=args.accept_timeout)
            failures = script.run(peer, steps, time.sleep)
            if args.then == "close":
                peer.close()
            peer.wait_closed()
            peer.join_reader()
            outcome["status"] = 1 if failures or peer.protocol_errors else 0
        except Exception as error:  # report any failure of the run itself, then end
            log.write(event="error", error=f"{type(error).__name__}: {error}")
            sys.stderr.write(f"processor_peer: {type(error).__name__}: {error}\n")
            outcome["status"] = 1
        finally:
            finished.set()

    threading.Thread(target=run, name="peer-main", daemon=True).start()
    if not finished.wait(args.timeout):
        log.write(event="timeout", seconds=args.timeout)
        sys.stderr.write(f"processor_peer: run did not end within {args.timeout} s\n")
        if peer.sock is not None:
            peer.close()
        return 3
    log.write(event="exit", status=outcome["status"])
    return outcome["status"]


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
