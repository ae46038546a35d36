"""Processor-side stand-in for the simulator's transport peer.

The package speaks the transport's wire protocol from the processor's side. `wire.FastCodec`, the default,
writes and reads the link's fixed records with `struct`; `wire.Codec` goes through Debian's python3-avro for
any schema and is the reference the test suite checks the fast codec against, byte for byte. Modules:

- wire:   the message schema, both codecs of back-to-back messages, the tag numbers.
- memory: a sparse byte-addressed memory that serves the simulator's memory reads and writes.
- peer:   the connection (server or client), the reader thread that answers the simulator at once, the
          stand-in's own requests (one outstanding at a time), fault knobs, the JSON-lines log and the
          tools' HOST:PORT argument.
- script: the scriptable request list run by the command-line tool.

Code that plays embedded software builds on `Peer`: it registers handlers for the simulator's requests
(`Peer.set_handler`) and issues its own requests with `Peer.request` and the helpers beside it.
"""

import sys

try:
    import avro.io  # noqa: F401
except ImportError:
    # Debian's python3-avro belongs to the system Python; another python3 first on PATH lacks it.
    print(f"{sys.argv[0]}: {sys.executable} has no avro module: run it with /usr/bin/python3 (Debian's "
          f"python3-avro)", file=sys.stderr)
    sys.exit(2)
