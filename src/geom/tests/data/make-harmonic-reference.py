# Reference harmonic analyses and thermochemistry for harmonic-reference.dat, computed with
# Psi4 (run with the system python3 that carries the psi4 module): HF/STO-3G optimisation,
# analytic Hessian, the masses of this program's element table on every atom, 298.15 K and
# 101325 Pa, the rotational symmetry number given explicitly. Prints entries in the file's
# layout (entropies and heat capacities in cal/(mol K), E_vib in kcal/mol, energies in Hartree).
# The methane and carbon dioxide entries come from this script.
import psi4, numpy as np, sys
from psi4.driver.qcdb import vib as qcvib
psi4.set_memory('1 GB'); psi4.set_num_threads(2)
psi4.core.set_output_file('psi4-harmonic.out', False)
A2B = 1.88972612546
mols = {
 'methane': ("C@12.0096 0 0 0\n" + "\n".join("H@1.00784 %g %g %g" % v for v in [(0.63,0.63,0.63),(-0.63,-0.63,0.63),(-0.63,0.63,-0.63),(0.63,-0.63,-0.63)]), 12),
 'co2': ("C@12.0096 0 0 0\nO@15.99903 0 0 1.16\nO@15.99903 0 0 -1.16", 2),
}
for name, (geom, sigma) in mols.items():
    mol = psi4.geometry(geom + "\nunits angstrom\nno_com\nno_reorient\n", name=name)
    psi4.set_options({'basis': 'sto-3g', 'scf_type': 'pk', 'e_convergence': 1e-11, 'd_convergence': 1e-10, 'g_convergence': 'gau_verytight'})
    psi4.optimize('scf', molecule=mol)
    H, wfn = psi4.hessian('scf', molecule=mol, return_wfn=True)
    H = np.asarray(H)
    g = np.asarray(mol.geometry())
    mass = np.asarray([mol.mass(i) for i in range(mol.natom())])
    vibinfo, vibtext = qcvib.harmonic_analysis(H, g, mass, wfn.basisset(), mol.irrep_labels())
    therminfo, thermtext = qcvib.thermo(vibinfo, T=298.15, P=101325., multiplicity=1, molecular_mass=np.sum(mass), E0=0.0, sigma=sigma, rot_const=np.asarray(mol.rotational_constants()), rotor_type=mol.rotor_type())
    out = ['molecule %s %d' % (name, mol.natom())]
    for i in range(mol.natom()):
        out.append('%s %.10f %.10f %.10f' % (mol.symbol(i).capitalize(), *(g[i] / A2B)))
    out.append('hessian')
    for row in H: out.append(' '.join(repr(float(v)) for v in row))
    om = vibinfo['omega'].data
    TRV = vibinfo['TRV'].data
    fr = [om[i].real for i in range(len(om)) if TRV[i] == 'V']
    out.append('freqs ' + ' '.join('%.10f' % f for f in sorted(fr)))
    k = psi4.constants.hartree2kcalmol
    for key, psikey, fac in [('S_trans','S_trans',k),('S_rot','S_rot',k),('S_vib','S_vib',k),('Cv_vib','Cv_vib',k),('E_vib_kcal','E_vib',k),('ZPE','ZPE_vib',1),('E_corr','E_corr',1),('H_corr','H_corr',1),('G_corr','G_corr',1),('S_tot','S_tot',k)]:
        out.append('%s %r' % (key, fac * float(therminfo[psikey].data)))
    out.append('end')
    print('\n'.join(out)); sys.stdout.flush(); psi4.core.clean()
