"""How the system test scripts end: one "FAIL: ..." line per failure found, then "OK" or the number of failures,
and exit status 1 when there was any."""


class Failures(list):
    """The failures found so far, each a short text. With `at_once` each is printed as it is found, among the
    script's other output; otherwise report() prints them all."""

    def __init__(self, at_once=False):
        super().__init__()
        self.at_once = at_once

    def append(self, what):
        super().append(what)
        if self.at_once:
            print("FAIL:", what)

    def check(self, condition, what):
        if not condition:
            self.append(what)

    def report(self):
        """Prints the failures not printed yet and the tally; returns the exit status."""
        if not self.at_once:
            for what in self:
                print("FAIL:", what)
        print("OK" if not self else f"{len(self)} failure(s)")
        return 1 if self else 0
