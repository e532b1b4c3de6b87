#!/usr/bin/env python3
"""Counts the 68000 cycles of a program's frames from qemu's trace.

    m68k_cycles.py PROGRAM TRACE

PROGRAM is the linked Linux harness of the 68000 effect (linux.s), TRACE the
log of `qemu-m68k -cpu m68000 -singlestep -d exec,nochain -D TRACE PROGRAM N`:
one line an instruction executed, in order. Each instruction is looked up in
the program's disassembly (m68k-linux-gnu-objdump) and costs the clock
periods of the MC68000 User's Manual's instruction timing tables (8 MHz,
no wait states): the operation's time plus its effective addresses', a
branch taken or not by the next instruction executed, a shift by its
count. A frame is everything the program executes from the return of one
write_screen to the start of the next (the frame loop, not the output);
the first frame, behind the start-up, is not counted.

Prints one line: the frames counted, then the cycles of each, separated by
spaces. Only the instructions the effects use are known; any other stops
the count with its name.
"""
import re
import subprocess
import sys

# Effective-address calculation times, byte or word and long.
EA_TIME = {
    "Dn": (0, 0), "An": (0, 0), "(An)": (4, 8), "(An)+": (4, 8), "-(An)": (6, 10),
    "d16(An)": (8, 12), "d8(An,Xn)": (10, 14), "abs.w": (8, 12), "abs.l": (12, 16),
    "d16(PC)": (8, 12), "d8(PC,Xn)": (10, 14), "#": (4, 8),
}
# MOVE's destination times, byte or word and long (MOVE has its own table).
MOVE_DEST = {
    "Dn": (0, 0), "An": (0, 0), "(An)": (4, 8), "(An)+": (4, 8), "-(An)": (4, 8),
    "d16(An)": (8, 12), "d8(An,Xn)": (10, 14), "abs.w": (8, 12), "abs.l": (12, 16),
}
LEA_TIME = {"(An)": 4, "d16(An)": 8, "d8(An,Xn)": 12, "abs.w": 8, "abs.l": 12,
            "d16(PC)": 8, "d8(PC,Xn)": 12}
JUMP_TIME = {"(An)": 8, "d16(An)": 10, "d8(An,Xn)": 14, "abs.w": 10, "abs.l": 12,
             "d16(PC)": 10, "d8(PC,Xn)": 14}
CONDITIONS = "t f hi ls cc cs ne eq vc vs pl mi ge lt gt le hs lo ra".split()

def kind(operand):
    """The addressing mode of one operand in objdump's MIT syntax."""
    if re.fullmatch(r"%d[0-7]", operand):
        return "Dn"
    if re.fullmatch(r"%a[0-7]|%fp|%sp", operand):
        return "An"
    if operand.startswith("#"):
        return "#"
    if re.fullmatch(r"(%a[0-7]|%fp|%sp)@", operand):
        return "(An)"
    if re.fullmatch(r"(%a[0-7]|%fp|%sp)@\+", operand):
        return "(An)+"
    if re.fullmatch(r"(%a[0-7]|%fp|%sp)@-", operand):
        return "-(An)"
    if re.fullmatch(r"%pc@\([^,]*\)", operand):
        return "d16(PC)"
    if re.fullmatch(r"%pc@\(.*,.*\)", operand):
        return "d8(PC,Xn)"
    if re.fullmatch(r"(%a[0-7]|%fp|%sp)@\([^,]*\)", operand):
        return "d16(An)"
    if re.fullmatch(r"(%a[0-7]|%fp|%sp)@\(.*,.*\)", operand):
        return "d8(An,Xn)"
    if re.fullmatch(r"(0x)?[0-9a-f]+:w", operand):
        return "abs.w"
    if re.fullmatch(r"(0x)?[0-9a-f]+( <.*>)?", operand):
        return "abs.l"
    raise ValueError(f"operand {operand!r}")


def split_operands(text):
    """Operands split at the commas outside parentheses."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch == "," and depth == 0:
            parts.append(current)
            current = ""
            continue
        depth += ch == "("
        depth -= ch == ")"
        current += ch
    if current:
        parts.append(current)
    return [p.strip() for p in parts]


def register_count(text):
    """The registers of a MOVEM list such as %d0-%d7/%a0-%fp."""
    names = ["%d" + str(i) for i in range(8)] + ["%a" + str(i) for i in range(6)] + ["%fp", "%sp"]
    count = 0
    for piece in text.split("/"):
        ends = piece.split("-")
        count += names.index(ends[-1]) - names.index(ends[0]) + 1
    return count


def immediate(operand):
    value = operand[1:]
    return int(value, 16) if value.startswith("0x") else int(value)


def ones(value):
    return bin(value & 0xFFFF).count("1")


def cycles(mnemonic, operands, taken):
    """Clock periods of one instruction; `taken`: whether it branched."""
    ops = split_operands(operands) if operands else []
    kinds = [kind(o) for o in ops] if not mnemonic.startswith(("movem", "b", "db")) or \
        mnemonic.startswith(("btst", "bset", "bclr", "bchg")) else []
    name, size = mnemonic, "w"
    if mnemonic[-1] in "bwl" and mnemonic not in ("sub", "bsr", "jsr") and len(mnemonic) > 2 \
            and not mnemonic.startswith(("db",)):
        name, size = mnemonic[:-1], mnemonic[-1]
    long = size == "l"
    ea = lambda k: EA_TIME[k][1 if long else 0]

    if name in ("bra", "bsr") or mnemonic in ("bras", "braw", "bsrs", "bsrw"):
        return 18 if mnemonic.startswith("bsr") else 10
    if re.fullmatch(r"b(" + "|".join(CONDITIONS) + r")[sw]?", mnemonic):
        if taken:
            return 10
        return 12 if mnemonic.endswith("w") else 8
    if re.fullmatch(r"db(" + "|".join(CONDITIONS) + r")", mnemonic):
        condition = mnemonic[2:]
        if condition == "t":
            return 12
        return 10 if taken else 14
    if mnemonic == "rts":
        return 16
    if mnemonic in ("jmp", "jsr"):
        return JUMP_TIME[kind(ops[0])] + (8 if mnemonic == "jsr" else 0)
    if mnemonic == "trap":
        return 34
    if mnemonic == "lea":
        return LEA_TIME[kinds[0]]
    if mnemonic == "pea":
        return LEA_TIME[kinds[0]] + 8
    if mnemonic in ("swap", "nop"):
        return 4
    if name == "ext":
        return 4
    if mnemonic == "moveq" or mnemonic == "moveql":
        return 4
    if name in ("move", "movea"):
        if kinds[1] == "An" or kinds[1] == "Dn":
            return 4 + ea(kinds[0])
        return 4 + ea(kinds[0]) + MOVE_DEST[kinds[1]][1 if long else 0]
    if name == "movem":
        src, dst = split_operands(operands)
        if "%" in src and "@" not in src:  # registers to memory
            n, mode = register_count(src), kind(dst)
            base = {"(An)": 8, "-(An)": 8, "d16(An)": 12, "d8(An,Xn)": 14, "abs.w": 12,
                    "abs.l": 16}[mode]
        else:
            n, mode = register_count(dst), kind(src)
            base = {"(An)": 12, "(An)+": 12, "d16(An)": 16, "d8(An,Xn)": 18, "abs.w": 16,
                    "abs.l": 20, "d16(PC)": 16, "d8(PC,Xn)": 18}[mode]
        return base + (8 if long else 4) * n
    if name in ("addq", "subq"):
        if kinds[1] == "Dn":
            return 8 if long else 4
        if kinds[1] == "An":
            return 8
        return (12 if long else 8) + ea(kinds[1])
    if name in ("addi", "subi", "andi", "ori", "eori", "cmpi"):
        if name == "cmpi":
            return (14 if long else 8) if kinds[1] == "Dn" else (12 if long else 8) + ea(kinds[1])
        return (16 if long else 8) if kinds[1] == "Dn" else (20 if long else 12) + ea(kinds[1])
    if name in ("adda", "suba"):
        if long:
            return (8 if kinds[0] in ("Dn", "An", "#") else 6) + ea(kinds[0])
        return 8 + ea(kinds[0])
    if name == "cmpa":
        return 6 + ea(kinds[0])
    if name in ("add", "sub", "and", "or", "cmp", "eor"):
        if kinds[0] == "#" and name != "cmp":
            return cycles(name + "i" + size, operands, taken)
        if kinds[1] == "Dn":
            if name == "cmp":
                return (6 if long else 4) + ea(kinds[0])
            if long:
                return (8 if kinds[0] in ("Dn", "An", "#") else 6) + ea(kinds[0])
            return 4 + ea(kinds[0])
        if kinds[1] == "An":
            return cycles(name + "a" + size, operands, taken)
        return (12 if long else 8) + ea(kinds[1])
    if name in ("addx", "subx"):
        if kinds[0] == "Dn":
            return 8 if long else 4
        return 30 if long else 18
    if name in ("clr", "neg", "not", "negx"):
        if kinds[0] == "Dn":
            return 6 if long else 4
        return (12 if long else 8) + ea(kinds[0])
    if name == "tst":
        return 4 + ea(kinds[0])
    if re.fullmatch(r"s(" + "|".join(CONDITIONS) + r")", mnemonic):
        if kinds[0] == "Dn":
            return 6 if taken else 4
        return 8 + EA_TIME[kinds[0]][0]
    if name in ("lsl", "lsr", "asl", "asr", "rol", "ror", "roxl", "roxr"):
        if len(ops) == 1:
            return 8 + EA_TIME[kinds[0]][0]
        if kinds[0] != "#":
            raise ValueError(f"{mnemonic} by a register: the count is not in the trace")
        count = immediate(ops[0])
        return (8 if long else 6) + 2 * count
    if mnemonic in ("btst", "bset", "bclr", "bchg"):
        static = kinds[0] == "#"
        if kinds[1] == "Dn":
            base = {"btst": 6, "bset": 8, "bchg": 8, "bclr": 10}[mnemonic]
            return base + (4 if static else 0)
        base = {"btst": 4, "bset": 8, "bchg": 8, "bclr": 8}[mnemonic]
        return base + (4 if static else 0) + EA_TIME[kinds[1]][0]
    if name == "mulu" or mnemonic == "mulu":
        if kinds[0] != "#":
            raise ValueError("mulu by a register: its time depends on the value")
        return 38 + 2 * ones(immediate(ops[0])) + EA_TIME["#"][0]
    if name == "exg":
        return 6
    raise ValueError(f"no timing for {mnemonic} {operands}")


def disassembly(program):
    """Address -> (mnemonic, operands, length) for every instruction."""
    text = subprocess.run(["m68k-linux-gnu-objdump", "-d", "--no-show-raw-insn", program],
                          capture_output=True, text=True, check=True).stdout
    lines = []
    for line in text.splitlines():
        match = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)$", line)
        if match:
            lines.append((int(match.group(1), 16), match.group(2), match.group(3).strip()))
    table = {}
    for (address, mnemonic, operands), following in zip(lines, lines[1:] + [None]):
        length = following[0] - address if following else 2
        table[address] = (mnemonic, operands, length)
    return table


def symbol(program, name):
    text = subprocess.run(["m68k-linux-gnu-nm", program], capture_output=True, text=True,
                          check=True).stdout
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16)
    raise SystemExit(f"{program} has no {name}")


def main():
    program, trace = sys.argv[1], sys.argv[2]
    code = disassembly(program)
    write_screen = symbol(program, "write_screen")
    pcs = []
    with open(trace) as log:
        for line in log:
            match = re.search(r"\[[0-9a-f]+/([0-9a-f]+)/", line)
            if match:
                pcs.append(int(match.group(1), 16))
    frames, current, resume, counting = [], 0, None, False
    for at, pc in enumerate(pcs):
        if resume is not None:
            if pc != resume:
                continue
            resume = None
            counting = True
        if pc == write_screen:
            if counting:
                frames.append(current)
            current = 0
            mnemonic, operands, length = code[pcs[at - 1]]
            resume = pcs[at - 1] + length  # where the call returns
            continue
        if not counting or pc not in code:
            continue
        mnemonic, operands, length = code[pc]
        following = pcs[at + 1] if at + 1 < len(pcs) else None
        taken = following is not None and following != pc + length
        try:
            current += cycles(mnemonic, operands, taken)
        except (ValueError, KeyError) as error:
            raise SystemExit(f"at {pc:#x} {mnemonic} {operands}: {error}")
    print(len(frames), *frames)


if __name__ == "__main__":
    main()
