#!/usr/bin/env python3
"""Runs two builds of corvelan-sim on the same command lines and reports any
line whose standard output, standard error or exit status differ.

    python3 scripts/same_output.py [--ulps N] OLD_SIM NEW_SIM [COUNT] [SEED]

For a change that must not move a byte of what the simulator prints: a fixed
set of lines (every example, every mode, the refusals) and COUNT (default
2000) drawn at random from the options and their ranges.

With --ulps N, a line whose outputs differ only in numbers at most N units in
the last place apart is listed apart and does not fail: two systems' math
libraries (glibc's and MinGW's sin, cos, hypot) may round a result
differently, a drift in the logic never looks like that."""
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples")


def command(sim):
    # A Windows build's .exe runs under Wine: its output is to be the Linux
    # build's, byte for byte.
    if sim.endswith(".exe") and os.name != "nt":
        return ["wine", sim]
    return [sim]


# Wine's own notes on stderr (fixme lines, Debian's hint about wine32) are
# no part of the program's output.
ENV = dict(os.environ, WINEDEBUG=os.environ.get("WINEDEBUG", "-all"))


def run(sim, args):
    p = subprocess.run(command(sim) + args, capture_output=True, timeout=300, env=ENV)
    return p.returncode, p.stdout, p.stderr


def fixed_lines(tmp):
    lines = [[], ["--help"], ["--seconds", "0"], ["--kp", "x"], ["--step", "200=5"], ["--bogus"]]
    # How the line is taken apart: values whatever they look like, unknown
    # arguments, a value missing at the end, an option given twice.
    for line in ("--kp --ti 5", "--kp", "--seconds 1 --no-limit --kp", "--kp 3 foo --ti 5", "foo --kp x", "--kp=3",
                 "--seconds 1 --", "--no-limit x", "--kp 3 --kp 4", "--step 1=5 --step", "--kp -5", "--kp --help",
                 "--seconds 1 --reveal --ti", "-abc", "--rules --seconds 3 --model 1,2,3", "--exercise x --kp 1 foo"):
        lines.append(line.split())
    lines.append([""])
    cls = os.path.join(tmp, "clase.csv")
    with open(cls, "w", encoding="utf-8") as f:
        f.write("alumno,kp,ti_ms,td_ms\nana,8,400,0\nbeto,2,800,0\ncarla,1,0\ndaniel,4,600,50\n")
    for name in sorted(os.listdir(EXAMPLES)):
        if not name.endswith(".toml"):
            continue
        ex = os.path.join(EXAMPLES, name)
        hidden = ["--student", "ana"] if "oculta" in name else []
        for extra in ([], ["--metrics"], ["--table"], ["--kp", "3", "--ti", "500", "--td", "0"], ["--seed", "7"],
                      ["--margins"], ["--reveal"], ["--grade", cls], ["--grade", cls, "--table"]):
            args = ["--exercise", ex] + extra
            if "--grade" not in extra:
                args += hidden
            lines.append(args)
    for k in ("0.01", "0.02", "0.05"):
        for stages in ("1", "2", "3"):
            lines.append(["--relay", "--plant-k", k, "--stages", stages])
            lines.append(["--identify", "relay", "--plant-k", k, "--stages", stages, "--dead-time", "200"])
            lines.append(["--identify", "step", "--step", "1=50", "--seconds", "60", "--plant-k", k,
                          "--stages", stages])
            lines.append(["--margins", "--plant-k", k, "--stages", stages])
    lines.append(["--rules", "--model", "1,1000,200"])
    lines.append(["--rules", "--ku", "7", "--pu", "1800"])
    return lines


def random_line(rng):
    args = []
    seconds = rng.choice([0.5, 1, 3, 10, 25])
    args += ["--seconds", str(seconds)]
    if rng.random() < 0.5:
        args += ["--kp", f"{rng.uniform(0.1, 20):.3f}", "--ti", str(rng.choice([0, 100, 400, 900])),
                 "--td", str(rng.choice([0, 50, 100, 300]))]
    elif rng.random() < 0.3:
        args += ["--kp", f"{rng.uniform(0.1, 10):.2f}", "--ki", f"{rng.uniform(0, 20):.2f}",
                 "--kd", f"{rng.uniform(0, 2):.2f}"]
    for opt, values in (("--plant-k", ["0.001", "0.01", "0.03", "0.065"]), ("--noise", ["0", "1", "5"]),
                        ("--dead-time", ["0", "100", "300", "1000"]), ("--stages", ["1", "2", "3", "4"]),
                        ("--plant-gain", ["0.5", "1", "2"]), ("--meas-noise", ["0", "0.5", "2"]),
                        ("--seed", ["1", "2", "99"]), ("--d-on", ["error", "pv"]), ("--d-filter", ["0", "30"]),
                        ("--sp-weight", ["0.5", "1"]), ("--antiwindup", ["none", "conditional"])):
        if rng.random() < 0.3:
            args += [opt, rng.choice(values)]
    for flag in ("--no-limit", "--bumpless"):
        if rng.random() < 0.2:
            args.append(flag)
    ticks = int(round(seconds * 100))
    times = lambda: f"{rng.randrange(0, ticks) / 100:g}"
    for _ in range(rng.randrange(0, 4)):
        args += ["--step", f"{times()}={rng.choice([0, 20, 50, 50.5, 80, 100])}"]
    for _ in range(rng.randrange(0, 3)):
        args += ["--load", f"{times()}={rng.choice([-30, -5, 0, 10])}"]
    for _ in range(rng.randrange(0, 2)):
        args += ["--mode", f"{times()}={rng.choice(['manual', 'auto'])}"]
    mode = rng.random()
    if mode < 0.35:
        args.append("--metrics")
    elif mode < 0.45:
        args += ["--every", str(rng.choice([1, 7, 50]))]
    elif mode < 0.5:
        args.append("--margins")
    elif mode < 0.55:
        args.append("--manual")
    return args


NUMBER = re.compile(rb"-?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?")


def ordered(x):
    # The double's bits as an integer that orders as the values do.
    (i,) = struct.unpack("<q", struct.pack("<d", x))
    return i if i >= 0 else -(i & 0x7FFFFFFFFFFFFFFF)


def near(a, b, ulps):
    """Whether two outputs differ only in numbers at most ulps apart."""
    if NUMBER.sub(b"#", a) != NUMBER.sub(b"#", b):
        return False
    for x, y in zip(NUMBER.findall(a), NUMBER.findall(b)):
        if x != y and abs(ordered(float(x)) - ordered(float(y))) > ulps:
            return False
    return True


def main():
    argv = sys.argv[1:]
    ulps = 0
    if argv[:1] == ["--ulps"]:
        ulps = int(argv[1])
        argv = argv[2:]
    if len(argv) < 2:
        sys.exit(__doc__)
    old, new = argv[0], argv[1]
    count = int(argv[2]) if len(argv) > 2 else 2000
    rng = random.Random(int(argv[3]) if len(argv) > 3 else 1)
    with tempfile.TemporaryDirectory() as tmp:
        lines = fixed_lines(tmp) + [random_line(rng) for _ in range(count)]
        differ = 0
        close = 0
        statuses = {}
        for args in lines:
            a, b = run(old, args), run(new, args)
            statuses[a[0]] = statuses.get(a[0], 0) + 1
            if a == b:
                continue
            if ulps and a[0] == b[0] and near(a[1], b[1], ulps) and near(a[2], b[2], ulps):
                close += 1
                print(f"within {ulps} ulps:", " ".join(args))
                continue
            differ += 1
            if differ <= 10:
                print("differs:", " ".join(args))
    apart = f", {close} within {ulps} ulps" if ulps else ""
    print(f"{len(lines)} command lines, {differ} differ{apart}; exit statuses {dict(sorted(statuses.items()))}")
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
