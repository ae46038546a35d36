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
        if byte_enable and not all(byte_enable):
            for i, value in enumerate(data):
                if byte_enable[i % len(byte_enable)]:
                    page, offset = divmod(address + i, PAGE)
                    self._page(page)[offset] = value
            return
        source = memoryview(data)
        done = 0
        while done < len(source):
            page, offset = divmod(address + done, PAGE)
            n = min(len(source) - done, PAGE - offset)
            self._page(page)[offset:offset + n] = source[done:done + n]
            done += n

    def _page(self, page):
        data = self._pages.get(page)
        if data is None:
            data = self._pages[page] = bytearray(PAGE)
        return data
