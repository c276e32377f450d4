"""The boards' registration files: what the panel imports into
Software\\Korvane\\HaldenPanel2 on its first run, one regedit-format file
per model (UTF-16LE with a byte-order mark, CR LF), and Reg\\filesname.txt
listing the model names.

The data tables come first; the monitor and overclocking tools read the
sensor and rail names from here, so refine them here.
"""

import functools

from assetreg import asset

PRODUCT_VERSION = "2.0.1"

# Rows of the launcher bar: (ID, caption). Slot 5's caption may break into two lines.
ROWS_TYPE1 = [(1, "Hardware Monitor"), (2, "Overclocking"), (3, "Corvex Light"),
              (4, "Front Panel"), (5, "Voltage Calibration"), (6, "Configuration")]
ROWS_DECK = ROWS_TYPE1[:4] + [(5, "OC Deck Utility"), (6, "Configuration")]

# Super I/O chip of boards 1 to 3: ITE IT8720F on ports 0x295/0x296.
IT8720F_CHIP = {
    "ModelID": 1, "VID": 0x9012, "DID": 0x8720, "IndexPort": 0x295, "DataPort": 0x296,
    "ConfigIndexAddr": 0x2E, "VIDOffset": 0x58, "DIDOffset": 0x20,
}
# Voltage inputs in order: (name, low, high, R1, R2). R1 = R2 = 0: read unscaled.
IT8720F_VOLTAGES = [
    ("VCORE", 0.80, 1.60, 0, 0),
    ("DRAM", 1.60, 2.10, 0, 0),
    ("+3.3V", 3.14, 3.47, 0, 0),
    ("+5V", 4.75, 5.25, 6.8, 10),
    ("+12V", 11.40, 12.60, 30, 10),
    ("CPU_VTT", 1.00, 1.40, 0, 0),
    ("VCC 1.1V", 1.00, 1.25, 0, 0),
    ("5VSB", 4.75, 5.25, 6.8, 10),
    ("VBAT", 2.80, 3.40, 0, 0),
]
# Fans: (name, low rpm, high rpm); "NONE" marks an input without a fan.
IT8720F_FANS_FULL = [("CPU", 800, 7000), ("SYSTEM", 600, 5000), ("POWER", 600, 5000),
                     ("CHASSIS", 500, 5000), ("AUX", 500, 5000)]
IT8720F_FANS_SMALL = [("CPU", 800, 7000), ("SYSTEM", 600, 5000), ("POWER", 600, 5000),
                      ("NONE", 0, 0), ("NONE", 0, 0)]
# Temperatures: (name, low, high) in degrees Celsius.
TEMPERATURES = [("CPU", 0, 70), ("SYSTEM", 0, 55), ("MEM", 0, 60)]

# Embedded controller of board 4: ITE IT8512E, ACPI ports 0x62/0x66.
IT8512E_CHIP = {
    "ModelID": 2, "VID": 0x9012, "DID": 0x8512, "IndexPort": 0x62, "DataPort": 0x66,
    "ConfigIndexAddr": 0x2E, "VIDOffset": 0x58, "DIDOffset": 0x20,
}
# Inputs 0-3 read 0-2.55 V, inputs 4-6 2.55-5.1 V; the controller scales them itself.
IT8512E_VOLTAGES = [
    ("VCORE", 0.80, 1.55, 0, 0),
    ("CPU_VTT", 1.00, 1.40, 0, 0),
    ("IOH", 1.00, 1.30, 0, 0),
    ("DRAM", 1.40, 1.70, 0, 0),
    ("+3.3V", 3.14, 3.47, 0, 0),
    ("+5V", 4.75, 5.10, 0, 0),
    ("5VSB", 4.75, 5.10, 0, 0),
]
IT8512E_FANS = [("CPU", 800, 7000), ("SYSTEM", 600, 5000), ("POWER", 600, 5000), ("CHASSIS", 500, 5000)]

# Overclocking rail names per group, in rail order.
RAILS = {
    1: {"CPU": ["CPU GTL", "Vcore", "CPU_VTT", "CPU PLL"], "CHIPSET": ["NB Core", "SB 1.5V"],
        "MEMORY": ["DRAM"]},
    2: {"CPU": ["Vcore", "CPU_VTT", "CPU PLL"], "CHIPSET": ["NB Core", "SB Core", "NB 1.5V", "SB 1.5V"],
        "MEMORY": ["DRAM"]},
    4: {"CPU": ["CPU Vcore", "CPU_VTT"], "CHIPSET": ["IOH", "IOH PLL"],
        "MEMORY": ["DRAM", "DIMM VREF A", "DIMM VREF B"]},
}
RAILS[3] = RAILS[2]

# The models: name (also MAP_KEY, found in the BIOS identification string),
# board type, bar rows and chips [(chip, voltages, fans, temperatures)].
MODELS = [
    ("KRV-X48T", 1, ROWS_TYPE1, [(IT8720F_CHIP, IT8720F_VOLTAGES, IT8720F_FANS_FULL, TEMPERATURES)]),
    ("KRV-P45H", 2, ROWS_DECK, [(IT8720F_CHIP, IT8720F_VOLTAGES, IT8720F_FANS_SMALL, TEMPERATURES)]),
    ("KRV-P43L", 3, ROWS_DECK, [(IT8720F_CHIP, IT8720F_VOLTAGES, IT8720F_FANS_SMALL, TEMPERATURES)]),
    ("KRV-X58E", 4, ROWS_DECK, [(IT8512E_CHIP, IT8512E_VOLTAGES, IT8512E_FANS, TEMPERATURES)]),
]

ROOT = "HKEY_LOCAL_MACHINE\\Software\\Korvane\\HaldenPanel2"


def _number(v):
    if isinstance(v, float):
        return "%.2f" % v
    return str(v)


def model_keys(name, board_type, rows, chips):
    """[(key path, [(value name, text)])] in the order regedit writes them."""
    keys = [(ROOT, [("MAP_KEY", name), ("TYPE", str(board_type)), ("ITEM", str(len(rows))),
                    ("Version", PRODUCT_VERSION)])]
    for n, (ident, caption) in enumerate(rows, 1):
        keys.append((ROOT + "\\ITEM_%d" % n, [("ID", str(ident)), ("NAME", caption), ("DISPEAR", "0"),
                                               ("DISABLE", "0")]))
    hwm = ROOT + "\\kchhwm"
    keys.append((hwm, [("HWM_COUNT", str(len(chips))),
                       ("VIN_COUNT", str(sum(len(c[1]) for c in chips))),
                       ("FAN_COUNT", str(sum(len(c[2]) for c in chips))),
                       ("TEMP_COUNT", str(sum(len(c[3]) for c in chips)))]))
    vin = fan = temp = 0
    for m, (chip, volts, fans, temps) in enumerate(chips):
        base = hwm + "\\HWM_%d" % m
        keys.append((base, [(k, _number(chip[k])) for k in ("ModelID", "VID", "DID", "IndexPort", "DataPort",
                                                             "ConfigIndexAddr", "VIDOffset", "DIDOffset")]))
        numbers = range(vin, vin + len(volts))
        keys.append((base + "\\Voltage", [("COUNT", str(len(volts)))]))
        keys.append((base + "\\Voltage\\Name", [("VIN_%d" % n, v[0]) for n, v in zip(numbers, volts)]))
        keys.append((base + "\\Voltage\\LowLimit", [("VIN_%d" % n, "%.2f" % v[1]) for n, v in zip(numbers, volts)]))
        keys.append((base + "\\Voltage\\HighLimit", [("VIN_%d" % n, "%.2f" % v[2]) for n, v in zip(numbers, volts)]))
        ratio = []
        for n, v in zip(numbers, volts):
            ratio += [("VIN_%d_R1" % n, _number(float(v[3]))), ("VIN_%d_R2" % n, _number(float(v[4])))]
        keys.append((base + "\\Voltage\\Resister_ratio", ratio))
        keys.append((base + "\\Voltage\\Alarm", [("VIN_%d" % n, "0") for n in numbers]))
        vin += len(volts)

        numbers = range(fan, fan + len(fans))
        keys.append((base + "\\Fan", [("COUNT", str(len(fans)))]))
        keys.append((base + "\\Fan\\Name", [("FAN_%d" % n, f[0]) for n, f in zip(numbers, fans)]))
        keys.append((base + "\\Fan\\LowLimit", [("FAN_%d" % n, str(f[1])) for n, f in zip(numbers, fans)]))
        keys.append((base + "\\Fan\\HighLimit", [("FAN_%d" % n, str(f[2])) for n, f in zip(numbers, fans)]))
        keys.append((base + "\\Fan\\Alarm", [("FAN_%d" % n, "0") for n in numbers]))
        fan += len(fans)

        numbers = range(temp, temp + len(temps))
        keys.append((base + "\\Temperature", [("COUNT", str(len(temps)))]))
        keys.append((base + "\\Temperature\\Name", [("TEMP_%d" % n, t[0]) for n, t in zip(numbers, temps)]))
        keys.append((base + "\\Temperature\\LowLimit", [("TEMP_%d" % n, str(t[1])) for n, t in zip(numbers, temps)]))
        keys.append((base + "\\Temperature\\HighLimit", [("TEMP_%d" % n, str(t[2])) for n, t in zip(numbers, temps)]))
        keys.append((base + "\\Temperature\\Alarm", [("TEMP_%d" % n, "0") for n in numbers]))
        temp += len(temps)
    rails = RAILS[board_type]
    keys.append((ROOT + "\\overclocking",
                 [(g, "".join(r + ";" for r in rails[g])) for g in ("CPU", "CHIPSET", "MEMORY")]))
    return keys


def _escape(s):
    return s.replace("\\", "\\\\").replace('"', '\\"')


def reg_text(keys):
    out = ["Windows Registry Editor Version 5.00", ""]
    for path, values in keys:
        out.append("[%s]" % path)
        for name, text in values:
            out.append('"%s"="%s"' % (_escape(name), _escape(text)))
        out.append("")
    return "\r\n".join(out) + "\r\n"


def write_utf16(path, text):
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))


def write_model(index, path):
    write_utf16(path, reg_text(model_keys(*MODELS[index])))


# The generator runs assets in worker processes: register picklable callables.
for _index, _model in enumerate(MODELS):
    asset("panel/Reg/%s.reg" % _model[0])(functools.partial(write_model, _index))


@asset("panel/Reg/filesname.txt")
def files_name(path):
    write_utf16(path, "".join(m[0] + "\r\n" for m in MODELS))
