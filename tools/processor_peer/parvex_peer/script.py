"""The request list of the command-line stand-in.

A script is a JSON array of steps (or one step per line). Each step is an object with "op":

  read          address, length                 bus read (tag 0)
  write         address, data (hex), byte_enable (hex, optional)
  sync          ns                              let simulated time advance
  sw_event      processor, core, number, kind, sequence
  start_offset  ns
  wait_for_connection
  request       tag, command, address, data, byte_enable (all optional): any request, e.g. an unknown tag
  raw           hex: bytes written to the socket as they are (half messages, garbage)
  close         close the connection
  wait          tag, count (default 1), timeout: wait for simulator requests with that tag; with "more": n
                instead, wait for n more of them than had come when the step began
  poke          address, data (hex): store bytes into the memory that serves the simulator's bus accesses
  faults        knobs of peer.Faults to set from here on
  sleep         seconds

Request steps take "timeout" (seconds, default 10), "no_answer": true (send and go on) and "expect": an object
with any of "status", "data" (hex), "tag"; a mismatch, a time-out or a closed link fails the step.
Addresses and numbers may be JSON numbers or strings such as "0xA4000000". Other keys of a step, such as
"note", are ignored. examples/ beside processor_peer.py holds a script to start from.
"""

import json

from . import wire
from .peer import LinkClosed, RequestTimeout


def load(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return parse(text)


def parse(text):
    text = text.strip()
    if not text:
        return []
    if text.startswith("["):
        return json.loads(text)
    return [json.loads(line) for line in text.splitlines() if line.strip()]


def number(value, default=0):
    if value is None:
        return default
    if isinstance(value, str):
        return int(value, 0)
    return int(value)


def hex_bytes(value):
    return bytes.fromhex(value or "")


class StepFailed(Exception):
    pass


def build_request(step):
    op = step["op"]
    if op == "read":
        return wire.Request("READ", number(step.get("address")), b"", bytes(number(step.get("length"), 4)),
                            wire.BUS_ACCESS)
    if op == "write":
        return wire.Request("WRITE", number(step.get("address")), hex_bytes(step.get("byte_enable")),
                            hex_bytes(step.get("data")), wire.BUS_ACCESS)
    if op == "sync":
        return wire.Request("READ", 0, b"", number(step.get("ns")).to_bytes(8, "little", signed=True),
                            wire.SYNC)
    if op == "start_offset":
        return wire.Request("READ", 0, b"", number(step.get("ns")).to_bytes(8, "little", signed=True),
                            wire.APPLICATION_START_OFFSET)
    if op == "sw_event":
        data = (number(step.get("processor")).to_bytes(4, "little") + number(step.get("core")).to_bytes(4, "little")
                + number(step.get("number")).to_bytes(4, "little") + bytes([number(step.get("kind")) & 0xFF,
                                                                           number(step.get("sequence")) & 0xFF]))
        return wire.Request("READ", 0, b"", data, wire.SW_EVENT)
    if op == "wait_for_connection":
        return wire.Request("READ", 0, b"", bytes(4), wire.WAIT_FOR_CONNECTION)
    if op == "request":
        return wire.Request(step.get("command", "READ"), number(step.get("address")),
                            hex_bytes(step.get("byte_enable")), hex_bytes(step.get("data")), number(step.get("tag")))
    return None


def check(step, answer):
    expect = step.get("expect") or {}
    problems = []
    if "status" in expect and answer.status != expect["status"]:
        problems.append(f"status {answer.status}, expected {expect['status']}")
    if "data" in expect and answer.data.hex() != expect["data"].lower():
        problems.append(f"data {answer.data.hex()}, expected {expect['data'].lower()}")
    if "tag" in expect and answer.tag != number(expect["tag"]):
        problems.append(f"tag {answer.tag}, expected {expect['tag']}")
    if problems:
        raise StepFailed("; ".join(problems))


def run(peer, steps, sleep):
    """Runs the steps in order; returns the number of failed steps (a failure does not stop the script)."""
    failures = 0
    for index, step in enumerate(steps):
        op = step.get("op")
        peer.log.write(event="step", index=index, op=op)
        try:
            req = build_request(step)
            if req is not None:
                answer = peer.request(req, timeout=float(step.get("timeout", 10.0)),
                                      wait=not step.get("no_answer", False))
                if answer is not None:
                    check(step, answer)
            elif op == "raw":
                peer.send_raw(hex_bytes(step.get("hex")))
            elif op == "close":
                peer.close()
            elif op == "wait":
                tag = number(step.get("tag"))
                count = number(step.get("count"), 1)
                if "more" in step:
                    count = peer.received(tag) + number(step.get("more"))
                if not peer.wait_for(tag, count, float(step.get("timeout", 10.0))):
                    raise StepFailed(f"no request with tag {step.get('tag')} arrived")
            elif op == "poke":
                peer.memory.write(number(step.get("address")), hex_bytes(step.get("data")))
            elif op == "faults":
                peer.faults.update({k: v for k, v in step.items() if k != "op"})
            elif op == "sleep":
                sleep(float(step.get("seconds", 0)))
            else:
                raise StepFailed(f"unknown op {op!r}")
        except (StepFailed, RequestTimeout, LinkClosed, ValueError, KeyError) as error:
            failures += 1
            peer.log.write(event="step_failed", index=index, op=op, error=str(error))
    return failures
