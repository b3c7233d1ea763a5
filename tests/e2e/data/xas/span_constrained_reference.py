# Reference numbers of the XAS end-to-end test: core-ionised and core-excited states of water and
# formaldehyde as a UHF in which each spin's orbitals are confined to the span of the listed
# ground-state orbitals (aufbau inside the span, iterated until the orbital gradient vanishes),
# with the ground state's canonical orbitals (water has one 1s orbital, so localisation leaves
# them as they are; formaldehyde's two 1s orbitals are Boys-localised first, as the program
# does); the oscillator strength from the transition density of the two determinants over their
# corresponding orbitals (one vanishing singular value: the differing pair alone). Psi4 1.3.2
# (Debian) gives the integrals and the JK builds, with the system's numpy and scipy:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 span_constrained_reference.py
import numpy as np, psi4
psi4.set_memory('1 GB'); psi4.core.set_output_file('psi4.out', False)
HA2EV = 27.21138602063

def setup(geom, basis, puream, charges):
    psi4.core.clean()
    mol = psi4.geometry(geom + "\nsymmetry c1\nno_com\nno_reorient\nunits angstrom\n")
    psi4.set_options({'basis': basis, 'scf_type': 'pk', 'e_convergence': 1e-12,
                      'd_convergence': 1e-10, 'puream': puream, 'reference': 'rhf'})
    ext = None
    if charges:
        ext = psi4.core.ExternalPotential()
        for q, x, y, z in charges: ext.addCharge(q, x, y, z)  # psi4 1.3.2 takes Angstrom here
        psi4.core.set_global_option_python('EXTERN', ext)
    e, wfn = psi4.energy('scf', return_wfn=True)
    psi4.core.set_global_option_python('EXTERN', None)
    bas = wfn.basisset()
    mints = psi4.core.MintsHelper(bas)
    S = np.asarray(mints.ao_overlap()); H = np.asarray(mints.ao_kinetic()) + np.asarray(mints.ao_potential())
    enuc = mol.nuclear_repulsion_energy()
    if ext is not None:
        H = H + np.asarray(ext.computePotentialMatrix(bas))
        # nuclei - point charge interaction
        for A in range(mol.natom()):
            for q, x, y, z in charges:
                d = np.linalg.norm(np.array([mol.x(A), mol.y(A), mol.z(A)]) - np.array([x, y, z])/0.52917721067)
                enuc += mol.Z(A)*q/d
    dip = [np.asarray(m) for m in mints.ao_dipole()]   # -r
    C = np.asarray(wfn.Ca()).copy()
    jk = psi4.core.JK.build(bas); jk.initialize()
    sys_ = dict(e=e, S=S, H=H, enuc=enuc, dip=[-d for d in dip], C=C, jk=jk, jk_basis=bas,
                na=wfn.nalpha(), nb=wfn.nbeta())
    # closed-shell ground state over this H (charges included), canonical orbitals
    s_val, s_vec = np.linalg.eigh(S); X = s_vec @ np.diag(s_val**-0.5) @ s_vec.T
    na = sys_['na']; Eold = 0
    for it in range(500):
        c = C[:, :na]; J, K = jk_of(sys_, [c]); F = H + 2*J[0] - K[0]
        E = enuc + np.sum((c@c.T)*(H+F))
        ev, v = np.linalg.eigh(X.T@F@X); Cn = X@v
        dd = np.abs(Cn[:, :na]@Cn[:, :na].T - c@c.T).max(); C = Cn
        if abs(E-Eold) < 1e-13 and dd < 1e-11: break
        Eold = E
    c = C[:, :na]; J, K = jk_of(sys_, [c]); F = H + 2*J[0] - K[0]
    sys_['e'] = enuc + np.sum((c@c.T)*(H+F)); sys_['C'] = C
    return sys_

def jk_of(sys_, Cs):
    jk = sys_['jk']; jk.C_clear()
    for c in Cs: jk.C_left_add(psi4.core.Matrix.from_array(np.ascontiguousarray(c)))
    jk.compute()
    return [np.asarray(m) for m in jk.J()], [np.asarray(m) for m in jk.K()]

def span_uhf(sys_, span_a, span_b, na, nb):
    # Plain Roothaan steps (no extrapolation) in the orthonormal span bases; the result is kept
    # only at a stationary point (largest element of either spin's gradient, the commutator of
    # the span Fock matrix with the occupied projector, below 1e-10), never at the last
    # iteration of an unconverged loop.
    C, H = sys_['C'], sys_['H']
    Xa, Xb = C[:, span_a], C[:, span_b]
    ua = np.eye(len(span_a))[:, :na]; ub = np.eye(len(span_b))[:, :nb]  # aufbau start in the span
    Eold = 0
    for it in range(5000):
        ca, cb = Xa @ ua, Xb @ ub
        J, K = jk_of(sys_, [ca, cb] if nb > 0 else [ca])
        Ja, Ka = J[0], K[0]
        Jb, Kb = (J[1], K[1]) if nb > 0 else (0*Ja, 0*Ka)
        Fa = H + Ja + Jb - Ka; Fb = H + Ja + Jb - Kb
        Da = ca @ ca.T; Db = cb @ cb.T
        E = sys_['enuc'] + 0.5*np.sum(Da*(H+Fa)) + 0.5*np.sum(Db*(H+Fb))
        fa, fb = Xa.T @ Fa @ Xa, Xb.T @ Fb @ Xb
        ga = fa @ ua @ ua.T - ua @ ua.T @ fa; gb = fb @ ub @ ub.T - ub @ ub.T @ fb
        grad = max(np.abs(ga).max(), np.abs(gb).max())
        if grad < 1e-10 and abs(E-Eold) < 1e-12:
            return E, ca, cb
        Eold = E
        ua = np.linalg.eigh(fa)[1][:, :na]; ub = np.linalg.eigh(fb)[1][:, :nb]
    raise RuntimeError('span-constrained UHF not converged: gradient %.2e' % grad)

def transition_dipole(sys_, A, B):
    # the transition dipole between determinants A=(ca,cb) and B=(ca,cb) over corresponding orbitals
    S = sys_['S']; n = S.shape[0]
    T = np.zeros((n, n)); prod = 1.0; signs = 1.0; zeros = []; a_rot = []; b_rot = []; w = []
    NA = np.linalg.det(A[0].T@S@A[0])*np.linalg.det(A[1].T@S@A[1])
    NB = np.linalg.det(B[0].T@S@B[0])*np.linalg.det(B[1].T@S@B[1])
    for s in range(2):
        M = A[s].T @ S @ B[s]
        U, sig, Vt = np.linalg.svd(M); V = Vt.T
        a = A[s] @ U; b = B[s] @ V
        ws = np.zeros(len(sig))
        for i, x in enumerate(sig):
            if x > 1e-10: ws[i] = 1/x; prod *= x
            else: zeros.append((s, i))
        signs *= np.linalg.det(U)*np.linalg.det(V)
        a_rot.append(a); b_rot.append(b); w.append(ws)
    K = signs*prod/np.sqrt(NA*NB)
    if len(zeros) == 0:
        T = K*sum(a_rot[s] @ np.diag(w[s]) @ b_rot[s].T for s in range(2))
    elif len(zeros) == 1:
        s, i = zeros[0]; T = K*np.outer(a_rot[s][:, i], b_rot[s][:, i])
    return np.array([np.sum(T*d.T) for d in sys_['dip']])

def localize_core(sys_, count):
    # Boys localisation of the lowest `count` orbitals: Jacobi sweeps, each pair rotated to the
    # maximum of the sum of squared orbital centroids (found numerically), until no pair turns.
    from scipy.optimize import minimize_scalar
    C = sys_['C'].copy(); r = [np.asarray(d) for d in sys_['dip']]
    def boys(ci, cj, g):
        a, b = np.cos(g)*ci + np.sin(g)*cj, -np.sin(g)*ci + np.cos(g)*cj
        return sum((a @ x @ a)**2 + (b @ x @ b)**2 for x in r)
    for sweep in range(100):
        turned = 0.0
        for i in range(count):
            for j in range(i+1, count):
                ci, cj = C[:, i].copy(), C[:, j].copy()
                grid = np.linspace(-np.pi/4, np.pi/4, 721)
                g0 = grid[np.argmax([boys(ci, cj, g) for g in grid])]
                g = minimize_scalar(lambda g: -boys(ci, cj, g), bracket=(g0-1e-2, g0, g0+1e-2),
                                    tol=1e-14).x
                C[:, i], C[:, j] = np.cos(g)*ci + np.sin(g)*cj, -np.sin(g)*ci + np.cos(g)*cj
                turned = max(turned, abs(g))
        if turned < 1e-10: break
    sys_ = dict(sys_); sys_['C'] = C
    return sys_

def core_orbital(sys_, atom, count):
    # The orbital among the lowest `count` whose Mulliken population lies most on `atom`.
    S, C, bas = sys_['S'], sys_['C'], sys_['jk_basis']
    centre = np.array([bas.function_to_center(m) for m in range(S.shape[0])])
    pops = [[np.sum((C[:, i]*(S @ C[:, i]))[centre == a]) for a in range(bas.molecule().natom())]
            for i in range(count)]
    return [i for i in range(count) if int(np.argmax(pops[i])) == atom][0]

def xas(sys_, nstates, c=0):
    nbf = sys_['C'].shape[1]; na, nb = sys_['na'], sys_['nb']
    Egs = sys_['e']
    Cocc = sys_['C'][:, :na]
    out = []
    Ei, _, _ = span_uhf(sys_, list(range(nbf-1)), [i for i in range(nbf) if i != c], na, nb-1)
    out.append(('ionized', Ei, (Ei-Egs)*HA2EV, 0.0, None))
    for k in range(nstates):
        t = nb + k
        sa = list(range(nbf-1-k))
        sb = list(range(0, c)) + [t] + list(range(c+1, nb)) + list(range(t+1, nbf))
        E, ca, cb = span_uhf(sys_, sa, sb, na, nb)
        mu = transition_dipole(sys_, (Cocc, Cocc), (ca, cb))
        f = 2/3*(E-Egs)*mu.dot(mu)
        out.append((t+1, E, (E-Egs)*HA2EV, f, mu))
    return Egs, out

def report(name, r):
    Egs, out = r
    print(name, 'Egs %.10f' % Egs)
    for q, E, dE, f, mu in out:
        print('  %8s E %.10f dE %.6f f %.8f' % (q, E, dE, f), '' if mu is None else 'mu(a.u.) %s |D| %.5f' % (np.array2string(mu, precision=6), np.linalg.norm(mu)*2.541746231))

W = "O 0 0 0\nH 0 0.757 0.587\nH 0 -0.757 0.587"
report('W 6-31G* spherical', xas(setup(W, '6-31G*', True, None), 3))
import os
lines = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'charmm', 'water20.xyz')).read().split('\n')[2:]
atoms = [l.split() for l in lines if l.strip()]
qm = "\n".join(" ".join(a) for a in atoms[:3])
charges = [(-0.834 if a[0] == 'O' else 0.417, float(a[1]), float(a[2]), float(a[3])) for a in atoms[3:]]
report('water20 QM water gas 6-31G', xas(setup(qm, '6-31G', False, None), 2))
report('water20 QM water embedded 6-31G', xas(setup(qm, '6-31G', False, charges), 2))

# Formaldehyde, HF/6-31G* (spherical), C and O K edges: two 1s cores, localised together as the
# program does before it picks each atom's core orbital.
HCHO = "C 0 0 0\nO 0 0 1.205\nH 0 0.940 -0.587\nH 0 -0.940 -0.587"
hcho = localize_core(setup(HCHO, '6-31G*', True, None), 2)
for atom, name in ((0, 'C'), (1, 'O')):
    report('HCHO 6-31G* spherical %s K edge' % name, xas(hcho, 3, core_orbital(hcho, atom, 2)))
