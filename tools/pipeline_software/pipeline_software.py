#!/usr/bin/python3
"""Embedded-software stand-in of the image pipeline: the processor side of the simulator's transport, playing
software tasks 1, 4, 7 and 8 on the processor where a real run has QEMU with the embedded software.

Listens on a loopback TCP port (default 127.0.0.1:1026) for the simulator, which connects while it builds the
platform, so start this first. Then, through bus accesses, syncs and the interrupt line:

  set-up   registers 9, 25 to 30 of register file 3; threshold 1 and interrupt enable on the six FIFO windows
           the software reads; interrupt controller enable mask and master enable
  task 8   writes the start word to reception0 (window 0)
  task 1   hands reception0's completed DDR image buffers to filtering0: reduces each 320 x 240 image to 160 x 120
           32-bit pixels (mean of 2 x 2 pixels) in filtering0's input buffers; answers reception0's buffer
           announcements (windows 4/3) and filtering0's input hand-shake (windows 18/17)
  task 4   takes filtering0's output buffers (windows 19/6), lays out one line record per tenth row (the row's
           first brightest and first darkest column) in a line block, hands the block to task 7 (window 5) and
           gets it back when it was shown (window 8)
  task 7   hands the line blocks to display0 (windows 2/1; blocks from window 10, freed blocks to window 9)

The software sleeps in syncs of --quantum-ns nanoseconds; an interrupt (the controller's output rising, seen as
the simulator's interrupt message during a sync) wakes it, and its handler serves every pending line until the
controller's pending register reads 0. After --frames frames have gone out to the image client it writes the
simulation helper's stop register and waits for the simulator's end of simulation.

With --filtered-images FILE it writes there, once the run is over, every filtered image that task 4 turned into
a line block, in the order the blocks went to display0: 160 x 120 bytes each (the low byte of each 32-bit pixel
filtering0 wrote), back to back. With --detach the command returns once the stand-in listens, and it goes on in
the background.

Run with Debian's /usr/bin/python3 (python3-avro). Exit status: 0 when the frames were shown, the stop written
and the link ended; 1 when the link ended early or an access failed; 2 on bad usage or a port it cannot listen
on; 3 when --timeout ran out. On a failure the reason goes to standard error as the last line
("pipeline_software: " and the reason) and into the report's "error": how many of the frames were shown, and
whether the simulator ended the run (its end of the simulation came), the link closed without it, or what else
went wrong.
"""

import argparse
import os
import struct
import sys
import threading

# The stand-ins' own modules leave no bytecode caches beside them, in the sources or an installed tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "processor_peer"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import standin  # noqa: E402

from parvex_peer import wire  # noqa: E402
from parvex_peer.peer import JsonLog, LinkClosed, Peer, RequestTimeout, host_port  # noqa: E402

# Memory map as the software sees it.
FIFO_ADAPTER = 0xA4000000  # 16-byte windows: data 0x0, used/free 0x4, threshold 0x8, interrupt enable 0xC
REGISTER_ADAPTER = 0xA4001000  # register n at 4 n
SIMULATION_HELPER = 0xA4002000  # stop register at 0x0
PIC = 0xA4003000
PIC_IPR, PIC_IER, PIC_IAR, PIC_MER = 0x04, 0x08, 0x0C, 0x1C
FIFO_DATA, FIFO_USED, FIFO_THRESHOLD, FIFO_IRQ_ENABLE = 0x0, 0x4, 0x8, 0xC

# The hardware modules' device offsets in DDR start at the reserved base.
DDR_DEVICE_BASE = 0x10000000
IMAGE_WIDTH, IMAGE_HEIGHT = 320, 240
IMAGE_BYTES = IMAGE_WIDTH * IMAGE_HEIGHT
SMALL_WIDTH, SMALL_HEIGHT = 160, 120
SMALL_PIXELS = SMALL_WIDTH * SMALL_HEIGHT
SMALL_BUFFER_STRIDE = SMALL_PIXELS  # filtering0 places buffer 1 this many bytes after buffer 0
LINE_RECORD_BYTES = 16
LINE_ROWS = list(range(5, SMALL_HEIGHT, 10))  # one line record per tenth row
LINGER = 5.0  # seconds a failed run still waits for the simulator to end the link

# Register file 3, as the software lays DDR out (device offsets).
REG_FILTER_INPUT_BASE = 9
REG_FILTER_OUTPUT_BASE = 30
REG_LINE_COUNT = 27
REG_LINE_BLOCK_BASE = 29
REGISTERS = {
    REG_FILTER_INPUT_BASE: 0x40000,
    REG_FILTER_OUTPUT_BASE: 0x80000,
    25: SMALL_WIDTH,
    26: SMALL_HEIGHT,
    REG_LINE_COUNT: len(LINE_ROWS),
    28: LINE_RECORD_BYTES,
    REG_LINE_BLOCK_BASE: 0xC0000,
}

# FIFO windows (and interrupt lines) of the processor FIFO adapter.
W_START = 0  # task 8 -> reception0
W_DISPLAY_HEAD = 1  # task 7 -> display0
W_DISPLAY_TAIL = 2  # display0 -> task 7
W_RECEPTION_ACK = 3  # task 1 -> reception0
W_RECEPTION_ANNOUNCE = 4  # reception0 -> task 1
W_BLOCK_READY_PUT = 5  # task 4 -> task 7 (processor_fifo2)
W_FILTER_OUTPUT_ACK = 6  # task 4 -> filtering0
W_BLOCK_FREE_GET = 8  # task 7 -> task 4 (processor_fifo5)
W_BLOCK_FREE_PUT = 9
W_BLOCK_READY_GET = 10
W_FILTER_INPUT_HEAD = 17  # task 1 -> filtering0
W_FILTER_INPUT_TAIL = 18  # filtering0 -> task 1
W_FILTER_OUTPUT = 19  # filtering0 -> task 4

PROCESSOR, CORE = 0, 0
FIFO_DEPTH = 64


def window(k, register=FIFO_DATA):
    return FIFO_ADAPTER + 16 * k + register


def reduce_image(image):
    """160 x 120 pixels, each the floor of the mean of a 2 x 2 block of the 320 x 240 image."""
    out = []
    for y in range(SMALL_HEIGHT):
        top = image[2 * y * IMAGE_WIDTH:(2 * y + 1) * IMAGE_WIDTH]
        bottom = image[(2 * y + 1) * IMAGE_WIDTH:(2 * y + 2) * IMAGE_WIDTH]
        for x in range(SMALL_WIDTH):
            out.append((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1]) // 4)
    return out


def line_records(pixels):
    """One 16-byte record {x of the first brightest, y, x of the first darkest, y} per line row."""
    records = b""
    for y in LINE_ROWS:
        row = pixels[y * SMALL_WIDTH:(y + 1) * SMALL_WIDTH]
        records += struct.pack("<iiii", row.index(max(row)), y, row.index(min(row)), y)
    return records


class AccessFailed(Exception):
    pass


class Software:
    def __init__(self, peer, frames, quantum_ns, task_cost_ns, poll_quanta, request_timeout):
        self.peer = peer
        self.memory = peer.memory
        self.frames = frames
        self.quantum_ns = quantum_ns
        self.task_cost_ns = task_cost_ns
        self.poll_quanta = poll_quanta
        self.timeout = request_timeout
        self.handlers = {
            W_RECEPTION_ANNOUNCE: self.task1_reception_announce,
            W_FILTER_INPUT_TAIL: self.task1_filter_tail,
            W_FILTER_OUTPUT: self.task4_filter_output,
            W_BLOCK_FREE_GET: self.task4_block_freed,
            W_BLOCK_READY_GET: self.task7_block_ready,
            W_DISPLAY_TAIL: self.task7_display_tail,
        }
        self._lock = threading.Lock()
        self.irq_line = False
        self.stats = {"irq_messages": 0, "interrupts_served": 0, "polls": 0, "words": {}, "syncs": 0}
        self.frames_shown = 0
        self.blocks = []  # the line records of every block handed to display0, in order
        self.filtered = None  # a list when the filtered images behind the blocks are kept
        self.finished = False
        # task 1
        self.reception_announces = 0
        self.reception_filling = 0
        self.held_image = None  # reception buffer complete and not yet reduced
        self.owe_reception_release = False
        self.filter_head = 0  # next filtering0 input buffer task 1 fills
        self.filter_waiting = False
        # task 4
        self.held_output = None  # filtering0 output buffer not yet turned into lines
        self.filter_next_output = 0
        self.owe_filter_release = False
        self.block_free = [True, True]
        self.next_block = 0
        # task 7
        self.display_head = 0  # blocks published to display0, modulo 2
        self.display_waiting = False
        self.display_announces = 0
        peer.set_handler(wire.IRQ, self._on_irq)

    # --- transport ------------------------------------------------------------------------------------------
    def _on_irq(self, req):
        mask = int.from_bytes(req.data[:4].ljust(4, b"\0"), "little")
        with self._lock:
            self.irq_line = bool(mask & 1)
            self.stats["irq_messages"] += 1
        return wire.Response("OK", req.data, req.tag)

    def read32(self, address):
        answer = self.peer.bus_read(address, 4, timeout=self.timeout)
        if answer.status != "OK" or len(answer.data) != 4:
            raise AccessFailed(f"read of {address:#x} answered {answer.status} with {len(answer.data)} bytes")
        return int.from_bytes(answer.data, "little")

    def write32(self, address, value):
        answer = self.peer.bus_write(address, (value & 0xFFFFFFFF).to_bytes(4, "little"), timeout=self.timeout)
        if answer.status != "OK":
            raise AccessFailed(f"write of {value:#x} to {address:#x} answered {answer.status}")

    def sync(self, ns):
        self.peer.sync(ns, timeout=self.timeout)
        self.stats["syncs"] += 1

    def sw_event(self, task, sequence):
        self.peer.sw_event(PROCESSOR, CORE, task, 0, sequence, timeout=self.timeout)

    # --- the program ----------------------------------------------------------------------------------------
    def run(self):
        # The platform's reset pulse drains the FIFOs; the software starts once it is over.
        self.sync(1000)
        for register, value in REGISTERS.items():
            self.write32(REGISTER_ADAPTER + 4 * register, value)
        lines = 0
        for k in self.handlers:
            self.write32(window(k, FIFO_THRESHOLD), 1)
            self.write32(window(k, FIFO_IRQ_ENABLE), 1)
            lines |= 1 << k
        self.write32(PIC + PIC_IER, lines)
        self.write32(PIC + PIC_MER, 3)
        self.write32(window(W_START), 1)  # task 8

        idle = 0
        while not self.finished:
            with self._lock:
                interrupted = self.irq_line
            if interrupted:
                self.stats["interrupts_served"] += 1
                self.serve_interrupts()
                idle = 0
            elif self.poll_quanta and idle >= self.poll_quanta:
                self.stats["polls"] += 1
                self.serve_interrupts()
                idle = 0
            if not self.finished:
                self.sync(self.quantum_ns)
                idle += 1
        # The write takes effect and is answered OK; the end of the simulation follows.
        self.write32(SIMULATION_HELPER, 0)

    def serve_interrupts(self):
        """Serves and acknowledges pending lines until none is left; reading the pending register again after
        each acknowledgement also lets the controller raise its output anew for lines that stayed high."""
        while not self.finished:
            pending = self.read32(PIC + PIC_IPR)
            if pending == 0:
                return
            for k in sorted(self.handlers):
                if pending & (1 << k):
                    # The count comes from the platform: no more words than a FIFO holds.
                    for _ in range(min(self.read32(window(k, FIFO_USED)), FIFO_DEPTH)):
                        word = self.read32(window(k))
                        self.stats["words"][k] = self.stats["words"].get(k, 0) + 1
                        # Every word the tasks receive is a buffer index, 0 or 1.
                        self.handlers[k](word & 1)
            self.write32(PIC + PIC_IAR, pending)

    # --- task 1 ---------------------------------------------------------------------------------------------
    def task1_reception_announce(self, filling):
        """reception0 is about to fill buffer `filling`; the other one, when there was an earlier announcement,
        is complete. Its answer, read once the image is in DDR, names the buffer task 1 still holds; when that is
        the buffer reception0 would fill next, reception0 waits for one more word, sent on release."""
        if self.reception_announces > 0:
            self.held_image = filling ^ 1
        self.reception_announces += 1
        self.reception_filling = filling
        self.task1_reduce()
        if self.held_image is not None:
            self.write32(window(W_RECEPTION_ACK), self.held_image)
            self.owe_reception_release = True
        else:
            self.write32(window(W_RECEPTION_ACK), filling)

    def task1_filter_tail(self, tail):
        """filtering0 wants input buffer `tail`: it gets the next buffer task 1 fills, and when that is `tail`
        (nothing filled yet) one more word once it is."""
        self.write32(window(W_FILTER_INPUT_HEAD), self.filter_head)
        if self.filter_head == tail:
            self.filter_waiting = True
            self.task1_reduce()

    def task1_reduce(self):
        if self.held_image is None or not self.filter_waiting:
            return
        self.sw_event(1, 0)
        image = self.memory.read(DDR_DEVICE_BASE + self.held_image * IMAGE_BYTES, IMAGE_BYTES)
        target = REGISTERS[REG_FILTER_INPUT_BASE] + self.filter_head * SMALL_BUFFER_STRIDE
        self.memory.write(DDR_DEVICE_BASE + target, struct.pack(f"<{SMALL_PIXELS}i", *reduce_image(image)))
        self.sync(self.task_cost_ns)
        self.sw_event(1, 1)
        self.held_image = None
        self.filter_head ^= 1
        self.filter_waiting = False
        self.write32(window(W_FILTER_INPUT_HEAD), self.filter_head)
        if self.owe_reception_release:
            self.owe_reception_release = False
            self.write32(window(W_RECEPTION_ACK), self.reception_filling)

    # --- task 4 ---------------------------------------------------------------------------------------------
    def task4_filter_output(self, next_output):
        """filtering0 wrote output buffer next_output ^ 1 and will write `next_output` next. The answer names the
        buffer task 4 will take next; while it still holds the one just written, filtering0 waits for one more
        word."""
        self.held_output = next_output ^ 1
        self.filter_next_output = next_output
        self.task4_lines()
        if self.held_output is not None:
            self.write32(window(W_FILTER_OUTPUT_ACK), self.held_output)
            self.owe_filter_release = True
        else:
            self.write32(window(W_FILTER_OUTPUT_ACK), next_output)

    def task4_block_freed(self, block):
        self.block_free[block] = True
        self.task4_lines()

    def task4_lines(self):
        if self.held_output is None or not self.block_free[self.next_block]:
            return
        self.sw_event(4, 0)
        source = REGISTERS[REG_FILTER_OUTPUT_BASE] + self.held_output * SMALL_BUFFER_STRIDE
        data = self.memory.read(DDR_DEVICE_BASE + source, 4 * SMALL_PIXELS)
        records = line_records(list(struct.unpack(f"<{SMALL_PIXELS}i", data)))
        if self.filtered is not None:
            self.filtered.append(data[::4])
        block = self.next_block
        target = REGISTERS[REG_LINE_BLOCK_BASE] + block * len(LINE_ROWS) * LINE_RECORD_BYTES
        self.memory.write(DDR_DEVICE_BASE + target, records)
        self.blocks.append(records.hex())
        self.sync(self.task_cost_ns)
        self.sw_event(4, 1)
        self.block_free[block] = False
        self.next_block ^= 1
        self.held_output = None
        self.write32(window(W_BLOCK_READY_PUT), block)
        if self.owe_filter_release:
            self.owe_filter_release = False
            self.write32(window(W_FILTER_OUTPUT_ACK), self.filter_next_output)

    # --- task 7 ---------------------------------------------------------------------------------------------
    def task7_block_ready(self, block):
        self.display_head ^= 1
        if self.display_waiting:
            self.display_waiting = False
            self.write32(window(W_DISPLAY_HEAD), self.display_head)

    def task7_display_tail(self, tail):
        """display0 wants block `tail`; having asked, it is done with the other block. The answer is the next
        block task 7 publishes; when that is `tail` (not there yet), one more word follows once it is."""
        if self.display_announces > 0:
            self.frames_shown += 1
            self.write32(window(W_BLOCK_FREE_PUT), tail ^ 1)
        self.display_announces += 1
        if self.frames_shown >= self.frames:
            self.finished = True
            return
        self.write32(window(W_DISPLAY_HEAD), self.display_head)
        if self.display_head == tail:
            self.display_waiting = True


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--listen", type=host_port, default=("127.0.0.1", 1026), metavar="HOST:PORT",
                   help="where to wait for the simulator (default 127.0.0.1:1026; port 0: any free port)")
    p.add_argument("--frames", type=int, default=3, help="frames to show before stopping the run (default 3)")
    p.add_argument("--quantum-ns", type=int, default=100000,
                   help="simulated nanoseconds per sync while the software waits (default 100000)")
    p.add_argument("--task-cost-ns", type=int, default=100000,
                   help="simulated nanoseconds a task 1 or task 4 activation takes (default 100000)")
    p.add_argument("--poll-quanta", type=int, default=0,
                   help="also serve the FIFOs after that many syncs without an interrupt (default 0: never)")
    p.add_argument("--accept-timeout", type=float, default=60.0,
                   help="seconds to wait for the simulator (default 60)")
    p.add_argument("--request-timeout", type=float, default=60.0,
                   help="seconds to wait for one answer (default 60)")
    p.add_argument("--timeout", type=float, default=600.0,
                   help="bound on the whole run in seconds (default 600)")
    p.add_argument("--ready-file", help="written (with the listening port) once the simulator may connect")
    p.add_argument("--report", help="JSON summary of the run")
    p.add_argument("--log", help="JSON-lines log of every message ('-' for standard error)")
    p.add_argument("--filtered-images", metavar="FILE", help="write the filtered images behind the blocks there")
    p.add_argument("--detach", action="store_true", help="return once listening and go on in the background")
    args = p.parse_args(argv)
    if args.frames < 1:
        p.error("--frames must be at least 1")
    if args.quantum_ns < 1 or args.task_cost_ns < 0 or args.poll_quanta < 0:
        p.error("--quantum-ns must be positive, --task-cost-ns and --poll-quanta not negative")
    return args


def failure_reason(software, peer, error, frames):
    """Why the run did not give what it was asked for, as one line; None when it did. A run that the simulator
    ended before the frames were shown (a stop file, a signal, an error of its own) sent the end of the
    simulation; a link that closed without it was lost (the simulator was killed, the connection reset)."""
    if error is None:
        return f"protocol errors: {'; '.join(peer.protocol_errors)}" if peer.protocol_errors else None
    if peer.sock is None or software.finished:
        return error
    shown = f"{software.frames_shown} of {frames} frames shown"
    if peer.received(wire.END_OF_SIMULATION):
        return f"{shown} when the simulator ended the run ({error})"
    if peer.closed:
        return f"the link to the simulator closed without the end of the simulation after {shown} ({error})"
    return f"{error} after {shown}"


def main(argv):
    args = parse_args(argv)
    if args.detach:
        standin.detach()
    log_stream = sys.stderr if args.log == "-" else open(args.log, "w", encoding="utf-8") if args.log else None
    peer = Peer(wire.FastCodec(), JsonLog(log_stream))
    software = Software(peer, args.frames, args.quantum_ns, args.task_cost_ns, args.poll_quanta,
                        args.request_timeout)
    if args.filtered_images:
        software.filtered = []
    try:
        port = peer.listen(*args.listen)
    except OSError as error:
        print(f"pipeline_software: cannot listen on {args.listen[0]}:{args.listen[1]}: {error.strerror}",
              file=sys.stderr)
        return 2
    outcome = {"status": 3, "error": None}
    finished = threading.Event()

    def run():
        try:
            if args.ready_file:
                standin.write_json(args.ready_file, {"port": port})
            print(f"pipeline software listening on {args.listen[0]}:{port}", flush=True)
            standin.listening()
            peer.accept(timeout=args.accept_timeout)
            software.run()
            peer.wait_closed()
            peer.join_reader()
            outcome["status"] = 1 if peer.protocol_errors else 0
        except (AccessFailed, LinkClosed, RequestTimeout, OSError) as error:
            outcome["error"] = f"{type(error).__name__}: {error}"
            outcome["status"] = 1
            # A run that ends early answers the open request ERROR and then sends the end of the simulation:
            # the report counts it once the simulator has closed the link (bounded, the simulator may be gone).
            # Without a link (the simulator never came) there is nothing to wait for.
            if peer.sock is not None and peer.wait_closed(LINGER):
                peer.join_reader(LINGER)
        finally:
            finished.set()

    threading.Thread(target=run, name="software", daemon=True).start()
    if finished.wait(args.timeout):
        outcome["error"] = failure_reason(software, peer, outcome["error"], args.frames)
    else:
        # Said while the link is still as the run left it.
        outcome["error"] = failure_reason(software, peer, f"run did not end within {args.timeout} s", args.frames)
        if peer.sock is not None:
            peer.close()
    if outcome["error"]:
        sys.stderr.write(f"pipeline_software: {outcome['error']}\n")
    if args.filtered_images:
        with open(args.filtered_images, "wb") as f:
            f.write(b"".join(software.filtered))
    if args.report:
        standin.write_json(args.report, {
            "status": outcome["status"],
            "error": outcome["error"],
            "frames_shown": software.frames_shown,
            "blocks": list(software.blocks),
            "end_of_simulation": peer.received(wire.END_OF_SIMULATION),
            "start_of_simulation": peer.received(wire.START_OF_SIMULATION),
            "protocol_errors": list(peer.protocol_errors),
            "wire": peer.traffic(),
            **{k: (dict(v) if isinstance(v, dict) else v) for k, v in software.stats.items()},
        })
    return outcome["status"]


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
