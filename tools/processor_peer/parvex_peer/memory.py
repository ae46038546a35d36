"""Sparse memory that stands in for the processor's DDR."""

PAGE = 4096


class SparseMemory:
    """Byte-addressed, zero where never written, allocated page by page."""

    def __init__(self):
        self._pages = {}

    def read(self, address, length):
        out = bytearray()
        while length > 0:
            page, offset = divmod(address, PAGE)
            n = min(length, PAGE - offset)
            data = self._pages.get(page)
            out += data[offset:offset + n] if data is not None else bytes(n)
            address += n
            length -= n
        return bytes(out)

    def write(self, address, data, byte_enable=b""):
        """Writes `data`; with byte enables, only the bytes whose enable byte is non-zero (repeating mask)."""
        for i, value in enumerate(data):
            if byte_enable and byte_enable[i % len(byte_enable)] == 0:
                continue
            page, offset = divmod(address + i, PAGE)
            self._pages.setdefault(page, bytearray(PAGE))[offset] = value
