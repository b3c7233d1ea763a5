# Reference roots of TimeDependentDFT_OpenShell_test.cpp: configuration interaction from
# determinants with the MO integrals of Psi4 1.3.2 (run: OPENBLAS_NUM_THREADS=1 psi4 -n 2
# open-shell-ci-reference.py out.txt; the numbers are printed to out.txt).
#  SACIS  spin-adapted singles: the determinants of the spatial configurations singly excited
#         from the ROHF reference, projected on its 2S+1 (diagonalising S^2), with the
#         oscillator strengths f = 2/3 w |<0|mu|n>|^2;
#  SF     spin flip down / up: one alpha->beta / beta->alpha excitation of the reference;
#  XMAT   the spin-adapted Tamm-Dancoff matrix of the ROHF reference assembled element by
#         element (U-CIS matrix with the full Fock matrices and the closed-to-virtual
#         corrections with c1, c2 and -1/(4S)); XRPA the roots sqrt(eig((A - B)(A + B))) with
#         the B matrix of the unrestricted response in the same orbitals.
import itertools
import numpy as np

GEOMETRY = """
%d %d
O 0.0 0.0 0.0
H 0.0 0.757 0.587
H 0.0 -0.757 0.587
symmetry c1
no_reorient
no_com
"""


def out(text):
    psi4.core.print_out(text + "\n")


def reference(ref_type, charge, mult):
    psi4.core.clean()
    mol = psi4.geometry(GEOMETRY % (charge, mult))
    psi4.set_options({'basis': 'sto-3g', 'reference': ref_type, 'scf_type': 'pk',
                      'e_convergence': 1e-12, 'd_convergence': 1e-10, 'ints_tolerance': 1e-14,
                      'guess': 'core'})
    e, wfn = psi4.energy('scf', return_wfn=True, molecule=mol)
    C = [wfn.Ca().to_array(), wfn.Cb().to_array()]
    mints = psi4.core.MintsHelper(wfn.basisset())
    hao = mints.ao_kinetic().to_array() + mints.ao_potential().to_array()
    M = [psi4.core.Matrix.from_array(c) for c in C]
    g = {(s, t): mints.mo_eri(M[s], M[s], M[t], M[t]).to_array() for s in range(2) for t in range(2)}
    dip = [[c.T @ m.to_array() @ c for m in mints.ao_dipole()] for c in C]
    return dict(e=e, C=C, h=[c.T @ hao @ c for c in C], g=g, dip=dip, n=C[0].shape[0],
                na=wfn.nalpha(), nb=wfn.nbeta(), enuc=mol.nuclear_repulsion_energy())


def sign_to_front(det, orbs):
    det = list(det)
    sgn = 1
    for k, o in enumerate(orbs):
        pos = det.index(o)
        sgn *= (-1) ** (pos - k)
        det.pop(pos)
        det.insert(k, o)
    return sgn, det


class Determinants:
    """Slater's rules over spin orbitals 2p (alpha) and 2p+1 (beta)."""

    def __init__(self, R):
        self.R = R

    def h1(self, p, q):
        return self.R['h'][p % 2][p // 2, q // 2] if p % 2 == q % 2 else 0.0

    def g2(self, p, q, r, s):  # <pq|rs>
        if p % 2 != r % 2 or q % 2 != s % 2:
            return 0.0
        return self.R['g'][(p % 2, q % 2)][p // 2, r // 2, q // 2, s // 2]

    def anti(self, p, q, r, s):
        return self.g2(p, q, r, s) - self.g2(p, q, s, r)

    def H(self, d1, d2):
        x1 = [x for x in d1 if x not in d2]
        x2 = [x for x in d2 if x not in d1]
        if len(x1) > 2:
            return 0.0
        if not x1:
            return (sum(self.h1(p, p) for p in d1) +
                    0.5 * sum(self.anti(p, q, p, q) for p in d1 for q in d1))
        sa, r1 = sign_to_front(d1, x1)
        sb, _ = sign_to_front(d2, x2)
        if len(x1) == 1:
            common = r1[1:]
            return sa * sb * (self.h1(x1[0], x2[0]) +
                              sum(self.anti(x1[0], q, x2[0], q) for q in common))
        return sa * sb * self.anti(x1[0], x1[1], x2[0], x2[1])

    def one_body(self, mats, d1, d2):
        x1 = [x for x in d1 if x not in d2]
        x2 = [x for x in d2 if x not in d1]
        if len(x1) != 1 or x1[0] % 2 != x2[0] % 2:
            return 0.0
        s = x1[0] % 2
        return sign_to_front(d1, x1)[0] * sign_to_front(d2, x2)[0] * mats[s][x1[0] // 2, x2[0] // 2]


def sorted_with_sign(d):
    arr = list(d)
    sgn = 1
    for i in range(len(arr)):
        for j in range(len(arr) - 1 - i):
            if arr[j] > arr[j + 1]:
                arr[j], arr[j + 1] = arr[j + 1], arr[j]
                sgn = -sgn
    return sgn, tuple(arr)


def ref_det(R):
    return tuple(sorted([2 * p for p in range(R['na'])] + [2 * p + 1 for p in range(R['nb'])]))


def sacis(label, R):
    D = Determinants(R)
    n, na, nb = R['n'], R['na'], R['nb']
    S = 0.5 * (na - nb)
    occ = [(p < na) + (p < nb) for p in range(n)]
    confs = set()
    for i in range(n):
        for a in range(n):
            o = occ[:]
            if i == a or o[i] == 0 or o[a] == 2:
                continue
            o[i] -= 1
            o[a] += 1
            confs.add(tuple(o))
    dets = set()
    for c in confs:
        doubly = [p for p in range(n) if c[p] == 2]
        singly = [p for p in range(n) if c[p] == 1]
        for ups in itertools.combinations(singly, (len(singly) + na - nb) // 2):
            d = ([2 * p for p in doubly] + [2 * p + 1 for p in doubly] + [2 * p for p in ups] +
                 [2 * p + 1 for p in singly if p not in ups])
            dets.add(tuple(sorted(d)))
    dets = sorted(dets)
    N = len(dets)
    Hm = np.array([[D.H(a, b) for b in dets] for a in dets])
    ref = ref_det(R)
    E0 = D.H(ref, ref)
    # S^2 = S- S+ + Sz (Sz + 1)
    plus = {}
    entries = []
    for j, d in enumerate(dets):
        for x in d:
            if x % 2 == 1 and x - 1 not in d:
                sgn, dd = sorted_with_sign([x - 1 if y == x else y for y in d])
                entries.append((plus.setdefault(dd, len(plus)), j, sgn))
    Sp = np.zeros((len(plus), N))
    for r, j, sgn in entries:
        Sp[r, j] += sgn
    sz = 0.5 * (na - nb)
    w, U = np.linalg.eigh(Sp.T @ Sp + sz * (sz + 1) * np.eye(N))
    P = U[:, np.abs(w - S * (S + 1)) < 1e-8]
    ev, X = np.linalg.eigh(P.T @ Hm @ P)
    for k in range(len(ev)):
        vec = P @ X[:, k]
        mu = [sum(vec[j] * D.one_body([R['dip'][0][c], R['dip'][1][c]], ref, dets[j])
                  for j in range(N)) for c in range(3)]
        om = ev[k] - E0
        out("%s SACIS %.10f f %.8f" % (label, om, 2.0 / 3.0 * om * sum(m * m for m in mu)))


def spin_flip(label, R):
    D = Determinants(R)
    ref = ref_det(R)
    E0 = D.H(ref, ref)
    for flip, name in ((0, "down"), (1, "up")):
        dets = []
        for i in [x for x in ref if x % 2 == flip]:
            for a in range(R['n']):
                t = 2 * a + (1 - flip)
                if t not in ref:
                    dets.append(tuple(sorted([t if y == i else y for y in ref])))
        ev = np.linalg.eigvalsh(np.array([[D.H(a, b) for b in dets] for a in dets])) - E0
        out("%s SF %s %s" % (label, name, " ".join("%.10f" % x for x in ev[:10])))


def spin_adapted_matrix(label, R):
    n, na, nb = R['n'], R['na'], R['nb']
    g, h = R['g'][(0, 0)], R['h'][0]
    occ = [list(range(na)), list(range(nb))]
    F = []
    for s in range(2):
        f = h.copy()
        for k in occ[0] + occ[1]:
            f += g[:, :, k, k]
        for k in occ[s]:
            f -= g[:, k, k, :]
        F.append(f)
    Delta = F[1] - F[0]
    S = 0.5 * (na - nb)
    r = np.sqrt((S + 1) / S)
    c1, c2 = (0.5 / S - 1 + r) / 2, (0.5 / S + 1 - r) / 2
    cls = lambda p: 0 if p < nb else (2 if p < na else 1)  # closed, open, virtual
    pairs = [(i, a, s) for s in range(2) for i in occ[s] for a in range(len(occ[s]), n)]
    A = np.zeros((len(pairs), len(pairs)))
    B = np.zeros((len(pairs), len(pairs)))
    for P, (i, a, s) in enumerate(pairs):
        for Q, (j, b, t) in enumerate(pairs):
            B[P, Q] = g[i, a, j, b] - (s == t) * g[i, b, j, a]
            v = g[i, a, j, b]
            if s == t:
                v += (i == j) * F[s][a, b] - (a == b) * F[s][i, j] - g[i, j, a, b]
            if cls(i) == 0 and cls(a) == 1 and cls(j) == 0 and cls(b) == 1:
                vv, oo = (i == j) * Delta[a, b], (a == b) * Delta[i, j]
                if s == t == 0:
                    v += c2 * vv + c1 * oo
                elif s == t == 1:
                    v += c1 * vv + c2 * oo
                else:
                    v += -0.25 / S * (vv + oo)
            A[P, Q] = v
    out("%s XMAT %s" % (label, " ".join("%.10f" % x for x in np.linalg.eigvalsh(A))))
    w2 = np.sort(np.linalg.eigvals((A - B) @ (A + B)).real)
    out("%s XRPA %s" % (label, " ".join("%.10f" % np.sqrt(x) for x in w2)))


cation_ro = reference('rohf', 1, 2)
spin_adapted_matrix("ROHF_cation", cation_ro)
sacis("ROHF_cation", cation_ro)
spin_flip("ROHF_cation", cation_ro)
triplet_ro = reference('rohf', 0, 3)
spin_adapted_matrix("ROHF_triplet", triplet_ro)
sacis("ROHF_triplet", triplet_ro)
spin_flip("ROHF_triplet", triplet_ro)
spin_flip("UHF_triplet", reference('uhf', 0, 3))
spin_flip("UHF_cation", reference('uhf', 1, 2))
