# Reference numbers of the XAS end-to-end test: core-ionised and core-excited states of water as
# a UHF in which each spin's orbitals are confined to the span of the listed ground-state
# orbitals (aufbau inside the span), with the ground state's canonical orbitals (one 1s orbital,
# so localisation leaves them as they are); the oscillator strength from the transition density
# of the two determinants over their corresponding orbitals (one vanishing singular value: the
# differing pair alone). Psi4 1.3.2 (Debian) gives the integrals and the JK builds:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu python3 span_constrained_reference.py
import numpy as np, psi4
psi4.set_memory('1 GB'); psi4.core.set_output_file('psi4.out', False)
HA2EV = 27.21138602063

def setup(geom, basis, puream, charges):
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
    sys_ = dict(e=e, S=S, H=H, enuc=enuc, dip=[-d for d in dip], C=C, jk=jk,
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
    C, H, S = sys_['C'], sys_['H'], sys_['S']
    Xa, Xb = C[:, span_a], C[:, span_b]
    ca = C[:, span_a[:na]]; cb = C[:, span_b[:nb]]  # aufbau start inside each span
    Eold = 0
    for it in range(500):
        J, K = jk_of(sys_, [ca, cb] if nb > 0 else [ca])
        Ja, Ka = J[0], K[0]
        Jb, Kb = (J[1], K[1]) if nb > 0 else (0*Ja, 0*Ka)
        Fa = H + Ja + Jb - Ka; Fb = H + Ja + Jb - Kb
        Da = ca @ ca.T; Db = cb @ cb.T
        E = sys_['enuc'] + 0.5*np.sum(Da*(H+Fa)) + 0.5*np.sum(Db*(H+Fb))
        ea, va = np.linalg.eigh(Xa.T @ Fa @ Xa); eb, vb = np.linalg.eigh(Xb.T @ Fb @ Xb)
        ca_new = Xa @ va[:, :na]; cb_new = Xb @ vb[:, :nb]
        dd = max(np.abs(ca_new@ca_new.T - Da).max(), np.abs(cb_new@cb_new.T - Db).max())
        ca, cb = ca_new, cb_new
        if abs(E-Eold) < 1e-12 and dd < 1e-10: break
        Eold = E
    return E, ca, cb

def transition_dipole(sys_, A, B):
    # Part-16.104 rules between determinants A=(ca,cb), B=(ca,cb)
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

def xas(sys_, nstates):
    nbf = sys_['C'].shape[1]; na, nb = sys_['na'], sys_['nb']; c = 0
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
