#!/usr/bin/env python3
"""Converts Gaussian-94 style basis-set files (.gbs, as Debian's psi4-data package ships them)
into the basis-set and pseudopotential library files of Tarnu.

    tools/basisconv/basisconv.py [--source /usr/share/psi4/basis] [--dest data]

writes data/basis/<name> and data/pseudopotential/<name> for the sets listed in SETS below.

What the conversion does:
  * drops the first line ("spherical"/"cartesian") and the "!" comment lines, except the
    comment block with the literature references that opens the orbital sets (kept at the top
    of the basis file) and the one that opens the potentials (kept at the top of the
    pseudopotential file), each followed by a "****" line; no such comment line can be taken
    for a section header (none has two words with an integer second word);
  * writes Fortran "D" exponents (0.290250D-03) with "E", which the program's reader requires;
  * gives a primitive line that holds only an exponent the coefficient 1.0;
  * cuts the effective core potentials that follow the orbital sections (element after
    element, not separated by "****") into a pseudopotential file with "****" after each element;
  * reports lines that the program's reader would skip inside a shell's primitive list.
The library name is the set's usual name in lower case: 6-31gs.gbs is "6-31g*", 6-31pgss.gbs
is "6-31+g**", 6-311g_2df_2pd_.gbs is "6-311g(2df,2pd)", def2-sv_p_.gbs is "def2-sv(p)".
"""
import argparse
import os
import re
import sys

SETS = [
    "sto-3g", "3-21g",
    "6-31g", "6-31gs", "6-31gss", "6-31pg", "6-31pgs", "6-31pgss", "6-31ppg", "6-31ppgs",
    "6-31ppgss", "6-31g_d_", "6-31g_d_p_", "6-31pg_d_", "6-31pg_d_p_", "6-31ppg_d_",
    "6-31ppg_d_p_",
    "6-311g", "6-311gs", "6-311gss", "6-311pg", "6-311pgs", "6-311pgss", "6-311ppg",
    "6-311ppgs", "6-311ppgss", "6-311g_d_", "6-311g_d_p_", "6-311g_2df_2pd_",
    "6-311pg_d_", "6-311pg_d_p_", "6-311ppg_d_", "6-311ppg_d_p_", "6-311ppg_2df_2pd_",
    "6-311ppg_3df_3pd_",
    "cc-pvdz", "cc-pvtz", "cc-pvqz", "cc-pv5z", "aug-cc-pvdz", "aug-cc-pvtz", "aug-cc-pvqz",
    "aug-cc-pv5z",
    "def2-sv_p_", "def2-svp", "def2-svpd", "def2-tzvp", "def2-tzvpp", "def2-tzvpd",
    "def2-tzvppd", "def2-qzvp", "def2-qzvpp", "def2-qzvpd", "def2-qzvppd",
    "lanl2dz",
]

# Pseudopotential files: the shared def2 potentials under their own name and under the name of
# every def2 set, the LANL2DZ potentials under "lanl2dz" and "lanl2dz-ecp".
ECP_NAMES = {"def2": ["def2-ecp"], "lanl2dz": ["lanl2dz", "lanl2dz-ecp"]}

REAL = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([EeDd][+-]?\d+)?$")
INT = re.compile(r"^[+-]?\d+$")
ECP_HEADER = re.compile(r"^\S+-ECP$", re.IGNORECASE)


def library_name(stem):
    m = re.match(r"^(6-31|6-311)(p*)g(s*)(?:_(.*)_)?$", stem)
    if m:
        name = m.group(1) + "+" * len(m.group(2)) + "g" + "*" * len(m.group(3))
        if m.group(4):
            name += "(" + m.group(4).replace("_", ",") + ")"
        return name
    m = re.match(r"^(def2-.*)_(.*)_$", stem)
    if m:
        return m.group(1) + "(" + m.group(2) + ")"
    return stem


def fix_real(word):
    if REAL.match(word):
        return word.replace("D", "E").replace("d", "E")
    return word


def is_header(words):
    return len(words) in (2, 3) and INT.match(words[1]) and not REAL.match(words[0])


def convert(path, report):
    with open(path) as f:
        raw = f.read().splitlines()
    lines = []
    # Comment blocks: the one before the first section, and the one that follows the last
    # orbital section (the potentials' references).
    headComments, ecpComments = [], []
    seenSection = False
    for i, line in enumerate(raw):
        stripped = line.strip()
        if i == 0 and stripped.lower() in ("spherical", "cartesian"):
            continue
        if stripped.startswith("!"):
            words = stripped.split()
            if len(words) == 2 and INT.match(words[1]):
                report.append("%s: comment line %r looks like a section header" % (path, line))
            elif not seenSection:
                headComments.append(line.rstrip())
            else:
                ecpComments.append(line.rstrip())
            continue
        if stripped == "****":
            seenSection = True
        lines.append(line.rstrip())

    basis, ecp = [], []
    i = 0
    n = len(lines)
    while i < n:
        words = lines[i].split()
        # An ECP section: an element line followed by "XX-ECP L N".
        if (len(words) == 2 and INT.match(words[1]) and i + 1 < n
                and len(lines[i + 1].split()) == 3 and ECP_HEADER.match(lines[i + 1].split()[0])):
            section = [lines[i], lines[i + 1]]
            L = int(lines[i + 1].split()[1])
            j = i + 2
            for _ in range(L + 1):
                section.append(lines[j])  # operator title
                count = int(lines[j + 1].strip())
                section.append(lines[j + 1])
                for k in range(count):
                    t = lines[j + 2 + k].split()
                    if len(t) != 3 or not INT.match(t[0]):
                        report.append("%s: unexpected ECP term line %r" % (path, lines[j + 2 + k]))
                    section.append(" ".join([t[0]] + [fix_real(w) for w in t[1:]]))
                j += 2 + count
            ecp.extend(section)
            ecp.append("****")
            i = j
            continue
        if len(words) == 2 and INT.match(words[1]) and not REAL.match(words[0]):
            # Element section of the orbital basis.
            basis.append(lines[i])
            i += 1
            while i < n and lines[i].strip() != "****":
                w = lines[i].split()
                if is_header(w):
                    label = w[0].upper()
                    ncoef = {"SP": 2, "SPD": 3}.get(label, 1)
                    K = int(w[1])
                    basis.append(lines[i])
                    for k in range(K):
                        t = lines[i + 1 + k].split()
                        t = [fix_real(x) for x in t]
                        if len(t) == 1:
                            t.append("1.0")
                        if len(t) != 1 + ncoef or not all(REAL.match(x) for x in t):
                            report.append("%s: bad primitive line %r" % (path, lines[i + 1 + k]))
                        basis.append("  " + "   ".join(t))
                    i += K + 1
                    continue
                if lines[i].strip():
                    report.append("%s: line skipped by the reader %r (in section %s)"
                                  % (path, lines[i], basis[-1]))
                i += 1
            basis.append("****")
            i += 1
            continue
        i += 1
    if headComments:
        basis = headComments + ["****"] + basis
    if ecp:
        # lanl2dz names the potentials' sources in its opening block as well.
        refs = ecpComments if ecpComments else headComments
        ecp = refs + ["****"] + ecp
    return basis, ecp


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", default="/usr/share/psi4/basis")
    ap.add_argument("--dest", default=os.path.join(os.path.dirname(__file__), "..", "..", "data"))
    args = ap.parse_args()
    basis_dir = os.path.join(args.dest, "basis")
    ecp_dir = os.path.join(args.dest, "pseudopotential")
    os.makedirs(basis_dir, exist_ok=True)
    os.makedirs(ecp_dir, exist_ok=True)
    report = []
    ecps = {}
    for stem in SETS:
        basis, ecp = convert(os.path.join(args.source, stem + ".gbs"), report)
        name = library_name(stem)
        with open(os.path.join(basis_dir, name), "w") as f:
            f.write("\n".join(basis) + "\n")
        if ecp:
            family = "def2" if stem.startswith("def2") else stem
            if family in ecps and ecps[family] != ecp:
                report.append("%s: ECPs differ from the other %s files" % (stem, family))
            ecps.setdefault(family, ecp)
            if family == "def2":
                ECP_NAMES["def2"].append(name)
    for family, ecp in ecps.items():
        for name in ECP_NAMES[family]:
            with open(os.path.join(ecp_dir, name), "w") as f:
                f.write("\n".join(ecp) + "\n")
    for r in report:
        print(r, file=sys.stderr)
    print("%d basis sets, %d pseudopotential files" % (len(SETS),
          sum(len(ECP_NAMES[f]) for f in ecps)))


if __name__ == "__main__":
    main()
