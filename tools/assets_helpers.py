"""The application loader's configuration krapldrcfg.pif as installed, and
loader configurations for the tests: sound ones and damaged ones.

The file: n (uint32), n UTF-16LE units of the program path (relative to the
loader's folder), m (uint32), m units of the argument word, the first
number (int32), the delay in ms (uint32), the second number (int32).
"""

import functools
import struct

from assetreg import asset

OUT = "helpers/"
FIXTURES = "fixtures/loader/"


def loader_config(path, word, first, delay, second):
    units = path.encode("utf-16-le")
    word_units = word.encode("utf-16-le")
    return (struct.pack("<I", len(path)) + units + struct.pack("<I", len(word)) + word_units +
            struct.pack("<iIi", first, delay, second))


def _write(data, path):
    with open(path, "wb") as f:
        f.write(data)


def _writer(data):
    # A partial of a module function: the asset pool pickles it.
    return functools.partial(_write, data)


# The panel after five seconds, with the word and numbers it ignores.
INSTALLED = loader_config("HaldenPanel2.exe", "AutoRun", 0, 5000, 0)
asset(OUT + "krapldrcfg.pif")(_writer(INSTALLED))

_EXAMPLE = loader_config("HaldenPanel2.exe", "X", 1, 5000, 2)
_PATH_UNITS = len("HaldenPanel2.exe") * 2

FIXTURE_FILES = {
    # Sound files.
    "example.pif": _EXAMPLE,
    "extra_byte.pif": _EXAMPLE + b"\x7f",
    "signed.pif": loader_config("HaldenPanel2.exe", "AutoRun", -1, 0, -2147483648),
    "empty_word.pif": loader_config("HaldenPanel2.exe", "", 3, 0, 4),
    "sub_folder.pif": loader_config("Sub Folder\\Recorder Copy.exe", "AutoRun", 5, 0, 6),
    "missing_program.pif": loader_config("NotThere.exe", "AutoRun", 0, 0, 0),
    # Named without its extension: started as HaldenPanel2.exe.
    "no_extension.pif": loader_config("HaldenPanel2", "AutoRun", 7, 0, 8),
    # Damaged files.
    "empty.pif": b"",
    "cut_in_n.pif": _EXAMPLE[:3],
    "cut_after_n.pif": _EXAMPLE[:4],
    "cut_in_path.pif": _EXAMPLE[:4 + 10],
    "cut_in_numbers.pif": _EXAMPLE[:len(_EXAMPLE) - 6],
    "cut_last_byte.pif": _EXAMPLE[:-1],
    "huge_n.pif": struct.pack("<I", 0x7FFFFFFF) + _EXAMPLE[4:4 + 12],
    "huge_m.pif": _EXAMPLE[:4 + _PATH_UNITS] + struct.pack("<I", 0xFFFFFFFF) + b"\0" * 16,
    "empty_path.pif": loader_config("", "AutoRun", 0, 0, 0),
    # A command line of more than 32767 characters whatever the folder.
    "long_line.pif": loader_config("a" * 32767 + ".exe", "AutoRun", 0, 0, 0),
}

for _name, _data in FIXTURE_FILES.items():
    asset(FIXTURES + _name)(_writer(_data))
